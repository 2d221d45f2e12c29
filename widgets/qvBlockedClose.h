#pragma once
// A close the desktop asks for a window that a modal dialog holds.
//
// When the reader clicks the close button of a window's frame, or the window
// manager closes it (a menu of the task bar, a key of the desktop, the end
// of the session), the window system sends the window a close request: on
// X11 a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW. Qt turns it
// into a close event, except while a modal dialog blocks the window: then Qt
// drops it, and the window never hears of it. A program that shows a modal
// dialog at its start (the welcome dialog of a first run) would so ignore
// the reader's first close.
//
// This filter sees the request before Qt drops it: for the watched window,
// while a modal window is up, it takes the request and runs the handler
// (queued, outside the native event). Without a modal window it lets the
// request through, and the window's close event comes as always. On other
// platforms than X11 (Wayland, the offscreen platform of the tests) nothing
// is watched.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class TBlockedCloseWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Watches window (a top-level widget) for as long as it lives.
    TBlockedCloseWatch(QWidget* window, std::function<void()> onBlockedClose);
    ~TBlockedCloseWatch() override;

    // Whether close requests can be watched here (X11).
    bool Active() const { return FActive; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // Closes every modal dialog and popup that is up, as Escape would
    // (dialogs rejected, other windows closed), innermost first. A window
    // that refuses to go stops it. True when none is left.
    static bool DismissModalWindows();

private:
    QPointer<QWidget> FWindow;
    std::function<void()> FOnBlockedClose;
    bool FActive = false;
    quint32 FProtocols = 0;
    quint32 FDeleteWindow = 0;
};
