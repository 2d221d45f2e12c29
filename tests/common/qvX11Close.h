// The message a window manager sends a window when the reader clicks the
// close button of its frame. For files that include Xlib already and keep
// its macros to themselves.
#pragma once

#include <X11/Xlib.h>

namespace qvtest {

// Sends WM_PROTOCOLS with WM_DELETE_WINDOW to the window; the caller
// flushes or syncs the connection.
inline bool SendWindowDelete(Display* d, unsigned long window)
{
    if (!d || window == 0)
        return false;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = Window(window);
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    return XSendEvent(d, Window(window), False, NoEventMask, &ev) != 0;
}

}  // namespace qvtest
