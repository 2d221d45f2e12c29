// What the window manager sends a window: kept apart, as Xlib's macros
// (None, Bool, Status, ...) would reach the other files of the harness.
#include "qvE2e.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace e2e {

bool AskWindowToClose(const QString& wid)
{
    bool ok = false;
    const unsigned long window = wid.toULong(&ok);
    if (!ok || !window)
        return false;
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = Window(window);
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(d, Window(window), False, NoEventMask, &ev);
    XSync(d, False);
    XCloseDisplay(d);
    return sent != 0;
}

}  // namespace e2e
