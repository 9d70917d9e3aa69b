/*
 * Builds the standalone's X11 window and drives it from the main loop: a top-level window holds
 * the amplifier panel, a child window at its right holds the status bar, and a further child
 * window over the panel's right end holds the preset menu while it is open. open() must run first,
 * connecting to the display, making both windows, opening the panel on the top-level window and
 * then calling layout(). Each idle() drains queued X events, stops once the window is closed or
 * destroyed, redraws, and rebuilds the layout when the panel's scale changes. The bar's and menu's
 * callbacks only set menuRequested or chosen; idle() later acts on those flags, so frames are
 * never made or destroyed inside their own handlers.
 */
#include "standalone/AmpWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Xlib names a type Status by a macro; the bar has a Status of its own.
#undef Status

#include <cstdint>
#include <cstring>

#include "editor/AmpPanel.h"
#include "shell/ZRV4Effect.h"
#include "standalone/EffectEditorHost.h"
#include "toolkit/CFrame.h"
#include "toolkit/ModuleResources.h"

struct AmpWindow::Impl
{
    // The host is declared before callbacks, so it copies its functions from the parameter before
    // that parameter is moved into the member.
    Impl(ZRV4Effect& effect, Callbacks callbacks)
        : host(effect, callbacks.onEdit, callbacks.learn,
               {callbacks.cabinetNames, callbacks.currentCabinet, callbacks.chooseCabinet}),
          panel(host), callbacks(std::move(callbacks))
    {
    }
    ~Impl()
    {
        // Tears down from the inside out: the menu, the panel and the bar's frame are released
        // before the X windows they draw into are destroyed, and the display is closed last
        // because every call above needs it.
        closeMenu();
        panel.close();
        bar.reset();
        barFrame.reset();
        if (display != nullptr)
        {
            if (barWindow != 0)
                XDestroyWindow(display, barWindow);
            if (window != 0)
                XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
    }

    // The preset list over the panel's right end, next to the bar, at the
    // panel's scale.
    void openMenu(const std::string& current)
    {
        const int percent = panel.getScale();
        const int menuWidth = static_cast<int>(scaledLength(PresetMenu::width, percent));
        // Flush with the panel's right edge at x = viewWidth - menuWidth, covering the panel's
        // full scaled height.
        menuWindow = XCreateSimpleWindow(display, window, panel.viewWidth() - menuWidth, 0, menuWidth,
                                         panel.viewHeight(), 0, 0, 0);
        XMapRaised(display, menuWindow);
        // Flushes the request queue so the window exists on the server before the frame attaches
        // to its id.
        XSync(display, False);
        // The frame is laid out at 100 % size (PresetMenu::width by AmpPanel::height) and
        // magnified by percent; the X window id is passed to it as a pointer through uintptr_t.
        menuFrame.reset(new CFrame(CRect(0, 0, PresetMenu::width, AmpPanel::height),
                                   reinterpret_cast<void*>(static_cast<uintptr_t>(menuWindow)), nullptr, 100,
                                   percent));
        menu.reset(
            new PresetMenu(*menuFrame, callbacks.presetNames(), current, [this](int i) { chosen = i; }));
    }
    void closeMenu()
    {
        menu.reset();
        menuFrame.reset();
        if (menuWindow != 0)
            XDestroyWindow(display, menuWindow);
        // Zero marks that no menu is open, so a later closeMenu() destroys nothing.
        menuWindow = 0;
    }

    // Sizes the window for the panel at its scale and makes the bar anew,
    // magnified to the same scale beside it.
    bool layout()
    {
        // The menu and the bar depend on the old size, so both are dropped and the bar is made
        // again at the new scale.
        closeMenu();
        bar.reset();
        barFrame.reset();
        const int percent = panel.getScale();
        const int panelWidth = panel.viewWidth(), height = panel.viewHeight();
        const int barWidth = static_cast<int>(scaledLength(StatusBar::width, percent));
        const int width = panelWidth + barWidth;
        // A fixed size at each scale: the player chooses the scale on the panel.
        XSizeHints* hints = XAllocSizeHints();
        if (hints != nullptr)
        {
            // Equal minimum and maximum hints ask the window manager to keep the window at exactly
            // this size.
            hints->flags = PMinSize | PMaxSize;
            hints->min_width = hints->max_width = width;
            hints->min_height = hints->max_height = height;
            XSetWMNormalHints(display, window, hints);
            XFree(hints);
        }
        XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        // The bar window sits at x = panelWidth, just right of the scaled panel, at the panel's
        // height.
        XMoveResizeWindow(display, barWindow, panelWidth, 0, static_cast<unsigned>(barWidth),
                          static_cast<unsigned>(height));
        XSync(display, False);
        barFrame.reset(new CFrame(CRect(0, 0, StatusBar::width, StatusBar::height),
                                  reinterpret_cast<void*>(static_cast<uintptr_t>(barWindow)), nullptr, 100, percent));
        // On failure bar stays null; open() reports the bar as unopened, and idle() never reaches
        // it because open() failed.
        if (!barFrame->isValid())
            return false;
        bar.reset(new StatusBar(*barFrame,
                                [this](StatusBar::Action a)
                                {
                                    // The menu button only sets a flag so that idle() opens or
                                    // closes the menu; every other action goes straight to the
                                    // owner.
                                    if (a == StatusBar::Action::menu)
                                        menuRequested = true;
                                    else
                                        callbacks.onAction(a);
                                }));
        // idle() compares the panel's scale with this value to notice that the player changed the
        // size.
        barScale = percent;
        return true;
    }

    EffectEditorHost host;
    AmpPanel panel;
    // The scale the bar and window were last laid out for; 0 until the first layout().
    int barScale = 0;
    Callbacks callbacks;
    bool menuRequested = false;
    // Index of the preset picked in the menu, or -1 when none is waiting.
    int chosen = -1;
    ::Window menuWindow = 0;
    std::unique_ptr<CFrame> menuFrame;
    std::unique_ptr<PresetMenu> menu;
    Display* display = nullptr;
    ::Window window = 0;
    ::Window barWindow = 0;
    // The WM_DELETE_WINDOW atom, compared with each ClientMessage in idle().
    Atom deleteWindow = 0;
    std::unique_ptr<CFrame> barFrame;
    std::unique_ptr<StatusBar> bar;
};

AmpWindow::AmpWindow(ZRV4Effect& effect, Callbacks callbacks) : impl(new Impl(effect, std::move(callbacks)))
{
}

AmpWindow::~AmpWindow() = default;

bool AmpWindow::open(std::string& error)
{
    Impl& w = *impl;
    // A null name connects to the display named by the DISPLAY environment variable.
    w.display = XOpenDisplay(nullptr);
    if (w.display == nullptr)
    {
        error = "cannot open the X display (is DISPLAY set?); --no-gui runs without a window";
        return false;
    }
    // Made at 100 %; layout() sizes it once the panel knows its scale.
    const int width = AmpPanel::width + StatusBar::width, height = AmpPanel::height;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(w.display, DefaultScreen(w.display));
    // StructureNotifyMask makes the server report DestroyNotify for this window, which idle()
    // watches for.
    attributes.event_mask = StructureNotifyMask;
    w.window = XCreateWindow(w.display, DefaultRootWindow(w.display), 0, 0, width, height, 0, CopyFromParent,
                             InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    XStoreName(w.display, w.window, "ZRV4");
    XClassHint* classHint = XAllocClassHint();
    if (classHint != nullptr)
    {
        // Writable arrays because the hint's fields are char*; they only need to live until
        // XSetClassHint returns.
        char name[] = "zrv4-standalone", cls[] = "ZRV4";
        classHint->res_name = name;
        classHint->res_class = cls;
        XSetClassHint(w.display, w.window, classHint);
        XFree(classHint);
    }
    w.deleteWindow = XInternAtom(w.display, "WM_DELETE_WINDOW", False);
    // With this protocol the window manager's close button sends a ClientMessage instead of ending
    // the connection.
    XSetWMProtocols(w.display, w.window, &w.deleteWindow, 1);

    w.barWindow = XCreateSimpleWindow(w.display, w.window, AmpPanel::width, 0, StatusBar::width, height, 0, 0, 0);
    XMapWindow(w.display, w.barWindow);
    XMapWindow(w.display, w.window);
    // Maps both windows and flushes so the panel and the frames attach to windows the server
    // already has.
    XSync(w.display, False);

    void* parent = reinterpret_cast<void*>(static_cast<uintptr_t>(w.window));
    if (!w.panel.open(parent))
    {
        error = "the amplifier panel could not open";
        return false;
    }
    // layout() comes after the panel opens because it reads the panel's scale and view size.
    if (!w.layout())
    {
        error = "the status bar could not open";
        return false;
    }
    return true;
}

bool AmpWindow::idle(const StatusBar::Status& status)
{
    Impl& w = *impl;
    if (w.display == nullptr || w.window == 0)
        return false;
    bool open = true;
    // Handles every queued event without blocking, so one idle() call can see both a close request
    // and a destroy.
    while (XPending(w.display) > 0)
    {
        XEvent event;
        XNextEvent(w.display, &event);
        if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == w.deleteWindow)
            open = false;
        else if (event.type == DestroyNotify && event.xdestroywindow.window == w.window)
        {
            // The window is already gone: zeroing it stops the destructor from destroying it again
            // and makes windowId() return 0.
            w.window = 0;
            open = false;
        }
    }
    if (!open)
        return false;
    // Reached only while the window is open, so the panel, bar and frames below exist.
    w.panel.idle();
    // The player chose another size on the panel: the window and bar follow.
    if (w.panel.getScale() != w.barScale && !w.layout())
        return false;
    w.bar->show(status);
    w.barFrame->idle();
    // Frames are made and destroyed here, outside their own event handling.
    if (w.menuFrame)
        w.menuFrame->idle();
    if (w.chosen >= 0)
    {
        const int i = w.chosen;
        // Cleared before the callback so one choice is applied only once.
        w.chosen = -1;
        w.closeMenu();
        w.callbacks.choosePreset(i);
    }
    if (w.menuRequested)
    {
        w.menuRequested = false;
        // The menu button toggles: it closes an open menu and otherwise opens one marked with the
        // current preset.
        if (w.menuFrame)
            w.closeMenu();
        else
            w.openMenu(status.preset);
    }
    return true;
}

// There is no audio settings face in this window, so the call does nothing.
void AmpWindow::showAudioSettings() {}

uintptr_t AmpWindow::windowId() const
{
    return impl->window;
}
