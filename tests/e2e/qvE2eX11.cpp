// What the window manager sends a window: kept apart, as Xlib's macros
// (None, Bool, Status, ...) would reach the other files of the harness.
#include "qvE2e.h"

#include "qvX11Close.h"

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
    const bool sent = qvtest::SendWindowDelete(d, window);
    XSync(d, False);
    XCloseDisplay(d);
    return sent;
}

}  // namespace e2e
