#pragma once
// The desktop's answers to what the logic libraries ask (qvCoreServices.h):
// keys and mouse buttons held, the theme's colours, fixed-pitch fonts, the
// interface font, the file manager, the error-details dialog and the
// translation of forms. Bound once by the program at start, on the
// user-interface thread, after the QApplication exists; the test programs
// bind them the same way.

// Binds the desktop's answers into the core services.
void BindWidgetServices();
