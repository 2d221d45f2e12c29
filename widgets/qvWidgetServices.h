#pragma once
// The desktop's answers to what the logic libraries ask (qvCoreServices.h):
// keys and mouse buttons held, the theme's colours, fixed-pitch fonts, the
// interface font, the file manager, the error-details dialog and the
// translation of forms. Bound once by the program at start, on the
// user-interface thread, after the QApplication exists; the test programs
// bind them the same way. Besides, how long the desktop's tooltips stay up.

#include <QString>

#include <functional>

class QDBusConnection;
class QDBusMessage;
class QDBusPendingCallWatcher;

// Binds the desktop's answers into the core services.
void BindWidgetServices();

// Tooltips stay up for msecs, long enough to read a long hint, unless a
// widget sets a duration of its own; 0 gives Qt's own timing back. Covers
// the tooltips of widgets and of tab-bar tabs. Call on the user-interface
// thread once the QApplication exists.
void SetHintHidePause(int msecs);

// The request of the freedesktop file-manager interface that shows a file
// selected in its folder (org.freedesktop.FileManager1, ShowItems).
QDBusMessage FileManagerShowItemsMessage(const QString& file);

// Asks the file manager on bus to show file selected in its folder. When the
// bus is not there, openFolder gets the file's folder at once and the result
// is null; when no file manager answers the request (none runs or can be
// started, or it fails), openFolder gets the folder once the answer is in.
// The result is the request in flight (it deletes itself after the answer).
QDBusPendingCallWatcher* ShowFileInFileManager(const QString& file, const QDBusConnection& bus,
                                               std::function<void(const QString& folder)> openFolder);
