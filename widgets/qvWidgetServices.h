#pragma once
// The desktop's answers to what the logic libraries ask (qvCoreServices.h):
// keys and mouse buttons held, the theme's colours, fixed-pitch fonts, the
// interface font, the file manager, the error-details dialog and the
// translation of forms. Bound once by the program at start, on the
// user-interface thread, after the QApplication exists; the test programs
// bind them the same way. Besides, how long the desktop's tooltips stay up.

// Binds the desktop's answers into the core services.
void BindWidgetServices();

// Tooltips stay up for msecs, long enough to read a long hint, unless a
// widget sets a duration of its own; 0 gives Qt's own timing back. Covers
// the tooltips of widgets and of tab-bar tabs. Call on the user-interface
// thread once the QApplication exists.
void SetHintHidePause(int msecs);
