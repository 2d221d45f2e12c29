#pragma once
// The module catalogue window "Download Titles".

// Registers the catalogue window as the module dialogs' and main window's
// catalogue (called once at start).
void RegisterDownloadModules();
