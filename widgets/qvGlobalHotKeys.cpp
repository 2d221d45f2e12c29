/*
 * Grabs Ctrl+Shift key combinations on the X11 root window, so that they arrive whichever program
 * has the focus. Register turns a key code into a keysym and then a keycode, grabs it, and
 * installs the event filter at the first success; the filter compares key presses with FKeys and
 * queues the call of OnHotKey. FKeys holds the keys now registered, FLast the result last recorded
 * for an id. On a platform other than xcb nothing is grabbed.
 */
#include "qvGlobalHotKeys.h"

#include "qvDebug.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace {

// The modifier states a grab is repeated for: none, Caps Lock, Num Lock
// (Mod2 on every usual keyboard map) and both.
constexpr uint16_t kLockStates[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// X compares the modifiers of a grab exactly, so a grab of Ctrl+Shift alone would stay silent
// while Caps Lock is on. That is why this mask is combined with every lock state.
constexpr uint16_t kCtrlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;

struct TX11 {
    Display* display = nullptr;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    explicit operator bool() const { return display && connection && root; }
};

TX11 X11()
{
    TX11 x;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // On another platform the structure stays empty, which its bool operator reports as unusable.
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb"))
        return x;
    auto* native = app->nativeInterface<QNativeInterface::QX11Application>();
    if (!native)
        return x;
    x.display = native->display();
    x.connection = native->connection();
    if (x.connection) {
        const xcb_setup_t* setup = xcb_get_setup(x.connection);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
        if (it.rem > 0)
            x.root = it.data->root;
    }
    return x;
}

}  // namespace

TGlobalHotKeys::TGlobalHotKeys(QObject* parent) : QObject(parent) {}

TGlobalHotKeys::~TGlobalHotKeys()
{
    // The grabs belong to the X connection and not to this object, so they would outlive it if
    // they were not released here.
    UnregisterAll();
    if (FFilterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TGlobalHotKeys::Available()
{
    return bool(X11());
}

QString TGlobalHotKeys::UnavailableReason()
{
    if (Available())
        return QStringLiteral("xcb");
    return QStringLiteral("unavailable");
}

unsigned TGlobalHotKeys::VirtualKeyToKeySym(int vk)
{
    if (vk >= 'A' && vk <= 'Z')
        return XK_a + unsigned(vk - 'A');
    if (vk >= '0' && vk <= '9')
        return XK_0 + unsigned(vk - '0');
    // The function keys are consecutive in both numberings: 0x74 is 4 past the start and gives the
    // keysym of F5.
    if (vk >= 0x70 && vk <= 0x87)  // F1 .. F24
        return XK_F1 + unsigned(vk - 0x70);
    return 0;
}

TGlobalHotKeys::TResult TGlobalHotKeys::Register(int id, int vk)
{
    // An id already registered keeps its key, even when vk differs; to change the key, call
    // Unregister first.
    if (FKeys.contains(id))
        return Registered;
    const TX11 x = X11();
    if (!x) {
        FLast.insert(id, Unavailable);
        return Unavailable;
    }
    const unsigned sym = VirtualKeyToKeySym(vk);
    // Zero covers both a key code without a keysym and a keysym that the current keyboard map has
    // on no key.
    const unsigned keycode = sym ? XKeysymToKeycode(x.display, sym) : 0;
    if (!keycode) {
        FLast.insert(id, Unsupported);
        return Unsupported;
    }
    bool failed = false;
    for (uint16_t lock : kLockStates) {
        const xcb_void_cookie_t c = xcb_grab_key_checked(x.connection, 1, x.root, kCtrlShift | lock, xcb_keycode_t(keycode),
                                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // The check waits for the server's answer, so a refused grab is known here at once. The
        // error is allocated by xcb and has to be freed by the caller.
        if (xcb_generic_error_t* err = xcb_request_check(x.connection, c)) {
            failed = true;
            free(err);
        }
    }
    // A key is held in all four lock states or in none, so it cannot work only while Num Lock
    // happens to be off.
    if (failed) {
        // Another client holds the key: nothing of it stays grabbed.
        for (uint16_t lock : kLockStates)
            xcb_ungrab_key(x.connection, xcb_keycode_t(keycode), x.root, kCtrlShift | lock);
        xcb_flush(x.connection);
        debug(QStringLiteral("Hot key %1 (key %2) is held by another program").arg(id).arg(vk));
        FLast.insert(id, Failed);
        return Failed;
    }
    xcb_flush(x.connection);
    if (!FFilterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        FFilterInstalled = true;
    }
    FKeys.insert(id, TKey{vk, keycode});
    FLast.insert(id, Registered);
    return Registered;
}

void TGlobalHotKeys::Unregister(int id)
{
    auto it = FKeys.find(id);
    if (it == FKeys.end())
        return;
    // Copied because erasing the entry invalidates the iterator.
    const unsigned keycode = it->keycode;
    FKeys.erase(it);
    const TX11 x = X11();
    if (!x)
        return;
    for (uint16_t lock : kLockStates)
        xcb_ungrab_key(x.connection, xcb_keycode_t(keycode), x.root, kCtrlShift | lock);
    xcb_flush(x.connection);
}

void TGlobalHotKeys::UnregisterAll()
{
    // A copy of the ids, since Unregister removes entries from FKeys during the loop.
    const QList<int> ids = FKeys.keys();
    for (int id : ids)
        Unregister(id);
}

bool TGlobalHotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || FKeys.isEmpty())
        return false;
    auto* ev = static_cast<xcb_generic_event_t*>(message);
    // The top bit marks an event that a client sent with SendEvent; it is masked off to leave the
    // event type.
    if ((ev->response_type & ~0x80) != XCB_KEY_PRESS)
        return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(ev);
    // Ctrl and Shift must both be down, and Mod1 and Mod4, usually Alt and Super, must not. The
    // lock bits are not looked at, so Num Lock makes no difference.
    if ((key->state & kCtrlShift) != kCtrlShift || (key->state & (XCB_MOD_MASK_1 | XCB_MOD_MASK_4)))
        return false;
    for (auto it = FKeys.cbegin(); it != FKeys.cend(); ++it) {
        if (it->keycode != key->detail)
            continue;
        const int id = it.key();
        // After this event: the handler may open windows or unregister.
        QMetaObject::invokeMethod(
            this, [this, id] {
                // The key may have been unregistered between the press and this queued call, so
                // the id is looked up again. If the object itself is gone, Qt drops the call.
                if (OnHotKey && FKeys.contains(id))
                    OnHotKey(id);
            },
            Qt::QueuedConnection);
        // True ends the handling of this event, so Qt does not also deliver it to a window as an
        // ordinary key press.
        return true;
    }
    return false;
}
