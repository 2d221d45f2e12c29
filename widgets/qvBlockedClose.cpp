/*
 * Picks the X11 close request out of the native event stream and hands it to a callback while
 * another modal window is up. The constructor looks up two atoms and installs the filter only if
 * both are found; nativeEventFilter compares incoming messages with them. DismissModalWindows is
 * static and uses none of this state, so it works without a watch.
 */
#include "qvBlockedClose.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

xcb_connection_t* XcbConnection()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* native = app->nativeInterface<QNativeInterface::QX11Application>();
    return native ? native->connection() : nullptr;
}

// The 0 for only_if_exists makes the server create a missing atom, so a result of 0 means the
// request failed. Blocks until the reply comes.
quint32 Atom(xcb_connection_t* c, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply)
        return 0;
    const quint32 atom = reply->atom;
    std::free(reply);
    return atom;
}

}  // namespace

TBlockedCloseWatch::TBlockedCloseWatch(QWidget* window, std::function<void()> onBlockedClose)
    : QObject(window), FWindow(window), FOnBlockedClose(std::move(onBlockedClose))
{
    xcb_connection_t* c = XcbConnection();
    if (!c || !window)
        return;
    FProtocols = Atom(c, "WM_PROTOCOLS");
    FDeleteWindow = Atom(c, "WM_DELETE_WINDOW");
    if (!FProtocols || !FDeleteWindow)
        return;
    QCoreApplication::instance()->installNativeEventFilter(this);
    FActive = true;
}

TBlockedCloseWatch::~TBlockedCloseWatch()
{
    // The application object may already be gone when the watch is destroyed.
    if (FActive && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TBlockedCloseWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !FWindow)
        return false;
    const auto* ev = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by a client: 0xA1 & 0x7F gives 0x21, a client message.
    if ((ev->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* cm = reinterpret_cast<const xcb_client_message_event_t*>(ev);
    if (cm->format != 32 || cm->type != FProtocols || cm->data.data32[0] != FDeleteWindow)
        return false;
    const QWindow* handle = FWindow->windowHandle();
    if (!handle || cm->window != handle->winId())
        return false;
    // Without a modal window Qt delivers the close itself.
    if (!QGuiApplication::modalWindow() || QGuiApplication::modalWindow() == handle)
        return false;
    // With this as context, the queued call is dropped if the watch is destroyed first; the window
    // alone may go too, so FWindow is tested again.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (FOnBlockedClose && FWindow)
                FOnBlockedClose();
        },
        Qt::QueuedConnection);
    return true;
}

bool TBlockedCloseWatch::DismissModalWindows()
{
    // A dialog may open another as it goes; a bound keeps this finite.
    for (int i = 0; i < 32; ++i) {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            if (QApplication::activePopupWidget() == popup)
                return false;
            continue;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return true;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        // The comparison comes first, so modal is dereferenced only while it is still the active
        // modal widget.
        if (QApplication::activeModalWidget() == modal && modal->isVisible())
            return false;
    }
    return !QApplication::activeModalWidget();
}
