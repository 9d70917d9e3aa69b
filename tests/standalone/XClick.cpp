// A synthetic click (XTest) at a point of the X screen, for the standalone's
// JACK test, which drives the window of a running zrv4-standalone. Xlib stays
// in this file.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

bool clickScreen(unsigned button, int x, int y)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    int event = 0, error = 0, major = 0, minor = 0;
    const bool ok = XTestQueryExtension(display, &event, &error, &major, &minor);
    if (ok)
    {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
        XSync(display, False);
    }
    XCloseDisplay(display);
    return ok;
}
