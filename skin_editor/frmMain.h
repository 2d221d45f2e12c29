#pragma once
// The skin editor's main window.
