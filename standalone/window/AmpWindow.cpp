/*
 * Opens an Xlib display and builds the standalone's top-level window, with a child window for the
 * status bar to the right of the panel. Impl hands these windows to WindowContent as opaque
 * holders, and WindowContent draws into them. open must run before idle, and idle must run from
 * the main loop: it drains the X events, notices the close button or a destroyed window, and then
 * lets the content redraw. Impl's destructor closes the content first, then destroys the windows
 * and closes the display.
 */
#include "standalone/window/AmpWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Xlib names a type Status by a macro; the bar has a Status of its own.
#undef Status

#include <cstdint>
#include <cstring>

#include "editor/AmpPanel.h"
#include "standalone/window/WindowContent.h"

namespace
{
// X window ids are integers, so they travel through WindowContent as void* holders; closeHolder
// casts them back.
void* holderOf(::Window window)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(window));
}
} // namespace

// The content in the platform's windows.
struct AmpWindow::Impl : WindowContent
{
    using WindowContent::WindowContent;
    ~Impl() override
    {
        // The content is closed before the windows it draws into are destroyed and the display is
        // closed.
        close();
        if (display != nullptr)
        {
            if (barWindow != 0)
                XDestroyWindow(display, barWindow);
            if (window != 0)
                XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
    }

    void* fit(int panelWidth, int barWidth, int height) override
    {
        const int width = panelWidth + barWidth;
        // A fixed size at each scale: the player chooses the scale on the panel.
        XSizeHints* hints = XAllocSizeHints();
        if (hints != nullptr)
        {
            // Equal minimum and maximum hints ask the window manager to keep the user from
            // resizing the window.
            hints->flags = PMinSize | PMaxSize;
            hints->min_width = hints->max_width = width;
            hints->min_height = hints->max_height = height;
            XSetWMNormalHints(display, window, hints);
            XFree(hints);
        }
        XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        // The bar's child window is placed at x = panelWidth, right after the panel, and its
        // holder is returned so the content draws the bar there.
        XMoveResizeWindow(display, barWindow, panelWidth, 0, static_cast<unsigned>(barWidth),
                          static_cast<unsigned>(height));
        // Flushes and waits, so the new sizes are in effect before the content draws at the new
        // scale.
        XSync(display, False);
        return holderOf(barWindow);
    }
    void* openHolder(int x, int width, int height) override
    {
        const ::Window holder = XCreateSimpleWindow(display, window, x, 0, static_cast<unsigned>(width),
                                                    static_cast<unsigned>(height), 0, 0, 0);
        // Raised above its siblings, so the holder covers the panel where it overlaps.
        XMapRaised(display, holder);
        XSync(display, False);
        return holderOf(holder);
    }
    void closeHolder(void* holder) override
    {
        XDestroyWindow(display, static_cast<::Window>(reinterpret_cast<uintptr_t>(holder)));
    }

    Display* display = nullptr;
    ::Window window = 0;
    ::Window barWindow = 0;
    Atom deleteWindow = 0;
};

AmpWindow::AmpWindow(ZRV4Effect& effect, Callbacks callbacks) : impl(new Impl(effect, std::move(callbacks)))
{
}

AmpWindow::~AmpWindow() = default;

bool AmpWindow::open(std::string& error)
{
    Impl& w = *impl;
    w.display = XOpenDisplay(nullptr);
    if (w.display == nullptr)
    {
        error = "cannot open the X display (is DISPLAY set?); --no-gui runs without a window";
        return false;
    }
    // Made at 100 %; the content sizes it once the panel knows its scale.
    const int width = AmpPanel::width + StatusBar::width, height = AmpPanel::height;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(w.display, DefaultScreen(w.display));
    // Without StructureNotifyMask the server sends no DestroyNotify for this window, and idle
    // could not see it go.
    attributes.event_mask = StructureNotifyMask;
    w.window = XCreateWindow(w.display, DefaultRootWindow(w.display), 0, 0, width, height, 0, CopyFromParent,
                             InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    XStoreName(w.display, w.window, "ZRV4");
    XClassHint* classHint = XAllocClassHint();
    if (classHint != nullptr)
    {
        char name[] = "zrv4-standalone", cls[] = "ZRV4";
        classHint->res_name = name;
        classHint->res_class = cls;
        XSetClassHint(w.display, w.window, classHint);
        XFree(classHint);
    }
    // With this protocol set, the close button sends a ClientMessage carrying this atom instead of
    // the window being destroyed outright.
    w.deleteWindow = XInternAtom(w.display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(w.display, w.window, &w.deleteWindow, 1);

    w.barWindow =
        XCreateSimpleWindow(w.display, w.window, AmpPanel::width, 0, StatusBar::width, height, 0, 0, 0);
    XMapWindow(w.display, w.barWindow);
    XMapWindow(w.display, w.window);
    XSync(w.display, False);

    return w.open(holderOf(w.window), error);
}

bool AmpWindow::idle(const StatusBar::Status& status)
{
    Impl& w = *impl;
    if (w.display == nullptr || w.window == 0)
        return false;
    bool open = true;
    // Takes every queued event without blocking, since XPending counts what has already arrived.
    while (XPending(w.display) > 0)
    {
        XEvent event;
        XNextEvent(w.display, &event);
        if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == w.deleteWindow)
            open = false;
        else if (event.type == DestroyNotify && event.xdestroywindow.window == w.window)
        {
            // Zeroing the id makes later idle calls return false, keeps the destructor from
            // destroying the window a second time, and makes windowId report 0.
            w.window = 0;
            open = false;
        }
    }
    // The content is idled only while the window is still open.
    return open && w.idle(status);
}

void AmpWindow::showAudioSettings(const std::string& note)
{
    impl->showSettings(note);
}

uintptr_t AmpWindow::windowId() const
{
    return impl->window;
}
