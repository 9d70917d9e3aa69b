// The editor's window: a child of the host's parent window, its background
// image, and the views attached to it, drawn in the order attached. The mouse
// goes to the last attached view under the pointer. Everything except setDirty
// runs on the host's interface thread: idle() redraws what became dirty.
// The window itself is made by one platform backend (CFrameX11.cpp on a
// display connection of its own, CFrameWin32.cpp), which feeds the mouse in
// through the private handlers below.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "toolkit/CDrawContext.h"
#include "toolkit/CView.h"

// How a knob follows a drag: the click sets the angle (circular), the angle
// turned moves it (relative circular), or a vertical drag moves it (linear).
enum CKnobMode : int
{
    kCircularKnob = 0,
    kRelativeCircularKnob = 1,
    kLinearKnob = 2,
};

// What a frame asks of the editor that made it. Any thread may ask.
class CFrameOwner
{
public:
    virtual int getKnobMode() const = 0;

protected:
    ~CFrameOwner() = default;
};

class CFrame : public CView
{
public:
    // parentWindow is the host's native window: an X11 window id (null: a
    // top-level window) or an HWND (null or not a window: no frame). owner
    // may be null (knobs then drag linearly). scale is the percentage at
    // which the owner drew its views (100, 150, 200): positions and sizes are
    // window pixels already; controls scale their drag distances with it.
    // zoom, for views laid out at 100 % and drawn with flat fills only (the
    // standalone's bar): the window is size magnified by zoom percent, the
    // views keep their coordinates and the mouse is converted to them.
    CFrame(const CRect& size, void* parentWindow, CFrameOwner* owner, int scale = 100, int zoom = 100);
    ~CFrame() override;

    // Whether the window could be made.
    bool isValid() const;
    // Gives the window another size and the views another scale, in place:
    // the native window stays the one the host knows. The caller attaches
    // views made for the new size. False when the window could not follow
    // (the frame is then no longer valid).
    bool setSize(long width, long height, int newScale);
    // The frame's own native window (X11 id or HWND; null when not valid).
    void* getPlatformWindow() const;
    // On X11 the file descriptor of the frame's display connection, readable
    // when events wait for idle(); -1 when not valid and on other platforms.
    int getEventFd() const;

    // Native handles (windows, connections, device contexts, images, window
    // classes) the backend holds now, over all frames of the module: zero
    // once every frame is gone, whatever the platform reports itself.
    static long liveNativeHandles();

    // The desktop's scale for windows in parentWindow (1.0 = 96 dpi): on
    // Windows the DPI of the window's monitor (else the system's), on X11 the
    // Xft.dpi resource of the display. 0 when the desktop does not say.
    static double desktopScaleFactor(void* parentWindow);

    void setBackground(CBitmap* bitmap);

    // The frame takes a reference to each view it holds and drops it on removal.
    bool addView(CView* view);
    bool removeView(CView* view);
    // Detaches every view; views that someone else still holds stay alive.
    void removeAll();
    long getNbViews() const { return static_cast<long>(views.size()); }
    CView* getView(long index) const;

    // Handles pending window events, then redraws the dirty views.
    void idle();
    // Marks the whole window for redrawing at the next idle.
    void invalidateAll() { redrawAll.store(true, std::memory_order_release); }

    void draw(CDrawContext* context) override;

    CDrawContext* getContext() { return &context; }
    CFrameOwner* getOwner() const { return owner; }
    int getScale() const { return scale; }

private:
    struct Platform;

    // Mouse input from the backend, in frame coordinates. The view that took
    // the press gets the moves and the release; the wheel goes to the view
    // under the pointer (distance in notches, up positive).
    void mouseDown(const CPoint& where, long modifiers);
    void mouseMoved(const CPoint& where, long modifiers);
    void mouseUp(const CPoint& where, long modifiers);
    void mouseWheel(const CPoint& where, float distance, long modifiers);
    // A right-click: to the view under the pointer, unless a drag is under way.
    void contextClick(const CPoint& where);
    bool isMouseCaptured() const { return captured != nullptr; }
    void releaseCapture();
    // The topmost view under the point, or null.
    CView* viewAt(const CPoint& where) const;
    // Redraws the dirty views into the context and appends the areas that
    // changed, for the backend to copy to its window.
    void drawDirty(std::vector<CRect>& areas);
    void redraw(const CRect& area);
    void collectDirty(std::vector<CRect>& rects);

    CFrameOwner* owner;
    int scale;
    CDrawContext context;
    std::vector<CView*> views;
    CView* captured = nullptr;
    std::atomic<bool> redrawAll{true};
    std::unique_ptr<Platform> window;
    // setSize's part common to the backends.
    void resizeContext(long width, long height, int newScale)
    {
        size = CRect(0, 0, width, height);
        scale = newScale;
        context = CDrawContext(width, height);
        invalidateAll();
    }
    // A window point in view coordinates.
    CPoint toViews(const CPoint& p) const
    {
        const int zoom = context.getZoom();
        return zoom == 100 ? p : CPoint(p.x * 100 / zoom, p.y * 100 / zoom);
    }
};
