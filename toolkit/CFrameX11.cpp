// The X11 backend of CFrame: a child window on a display connection of its
// own, painted from the composited image with XPutImage.
#include "toolkit/CFrame.h"
#include "toolkit/ModuleResources.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
// Shift and width of one colour channel in a visual's pixel.
struct Channel
{
    // Channel bits: the number of trailing zero bits in the visual's mask becomes shift, and the
    // run of one bits after them becomes bits. For an RGB565 red mask of 0xf800 that gives shift
    // 11 and bits 5; a zero mask leaves both 0.
    int shift = 0;
    int bits = 0;

    explicit Channel(unsigned long mask)
    {
        if (mask == 0)
            return;
        while ((mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }
        while ((mask & 1) != 0)
        {
            mask >>= 1;
            ++bits;
        }
    }
    // place: the 8-bit value is cut or widened to bits, then moved to shift. For 0xff with bits 5
    // and shift 11: 0xff >> 3 = 31, then 31 << 11 = 0xf800. With bits 0 the result is 0.
    unsigned long place(uint32_t value8) const
    {
        const unsigned long v = bits <= 8 ? value8 >> (8 - bits) : static_cast<unsigned long>(value8) << (bits - 8);
        return v << shift;
    }
};

// Display connections open over all frames; each owns its window and GC on
// the server.
std::atomic<long> liveHandles{0};

// Catches the X errors of a few requests instead of Xlib's default handler,
// which would end the host's process: a parent window that is not (or no
// longer) there must not take the host down.
std::atomic<bool> errorSeen{false};

// The return value is not used by Xlib; the handler only records that an error came while a trap
// was set.
int noteError(Display*, XErrorEvent*)
{
    errorSeen = true;
    return 0;
}

class ErrorTrap
{
public:
    // The trap replaces the process-wide handler until end() is called, so every trap must reach
    // end() or X errors stay swallowed for the whole host.
    ErrorTrap() : previous(XSetErrorHandler(noteError)) { errorSeen = false; }
    // Waits for the server's answers; true when one of them was an error.
    bool end(Display* display)
    {
        // Errors come back asynchronously. XSync waits until the server has answered all queued
        // requests, so their errors arrive before the old handler returns.
        XSync(display, False);
        XSetErrorHandler(previous);
        return errorSeen.exchange(false);
    }

private:
    XErrorHandler previous;
};

long modifiersOf(unsigned int state)
{
    long modifiers = 0;
    if (state & ShiftMask)
        modifiers |= kShift;
    if (state & ControlMask)
        modifiers |= kControl;
    if (state & Mod1Mask)
        modifiers |= kAlt;
    return modifiers;
}
} // namespace

struct CFrame::Platform
{
    Display* display = nullptr;
    ::Window id = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    Visual* visual = nullptr;
    unsigned depth = 0;
    // The visual stores 0x00RRGGBB little-endian words: rows are copied whole.
    bool directCopy = false;
    // The window went with its parent before the host closed the editor.
    bool gone = false;
    Channel red{0}, green{0}, blue{0};

    // An image of width x height for the window's visual; false when none.
    bool makeImage(Visual* visual, unsigned depth, long width, long height)
    {
        // The image is made with no pixel buffer, then given a zeroed one of bytes_per_line times
        // height. If that allocation fails, the image is destroyed while its data is still null.
        image = XCreateImage(display, visual, depth, ZPixmap, 0, nullptr, static_cast<unsigned>(width),
                             static_cast<unsigned>(height), 32, 0);
        if (image != nullptr)
            image->data = static_cast<char*>(
                std::calloc(static_cast<size_t>(image->bytes_per_line), static_cast<size_t>(height)));
        if (image != nullptr && image->data == nullptr)
        {
            XDestroyImage(image);
            image = nullptr;
        }
        return image != nullptr;
    }

    // Copies area of the composited image into the window.
    void put(const CDrawContext& context, const CRect& area)
    {
        // Callers pass areas already clipped to the image, since both the row pointers and the
        // image offsets assume in-bounds rows and columns.
        for (long y = area.top; y < area.bottom; ++y)
        {
            const uint32_t* src = context.row(y) + area.left;
            if (directCopy)
            {
                // A direct copy writes the row segment as is, at byte offset y * bytes_per_line +
                // left * 4 in the image.
                std::memcpy(image->data + y * image->bytes_per_line + area.left * 4, src,
                            static_cast<size_t>(area.width()) * 4);
                continue;
            }
            // In any other case each 0x00RRGGBB pixel is split into channels and packed into the
            // visual's layout one pixel at a time.
            for (long x = area.left; x < area.right; ++x, ++src)
                XPutPixel(image, x, y,
                          red.place((*src >> 16) & 0xff) | green.place((*src >> 8) & 0xff) | blue.place(*src & 0xff));
        }
        // Source and destination positions are equal, so only the given area of the image goes to
        // the window.
        XPutImage(display, id, gc, image, area.left, area.top, area.left, area.top, area.width(), area.height());
    }
};

CFrame::CFrame(const CRect& size, void* parentWindow, CFrameOwner* owner, int scale, int zoom)
    : CView(size), owner(owner), scale(scale),
      context(scaledLength(size.width(), zoom), scaledLength(size.height(), zoom), zoom), window(new Platform)
{
    Platform& w = *window;
    // Each frame opens a connection of its own and counts it, even when the frame then fails. The
    // destructor closes it and decrements the count.
    w.display = XOpenDisplay(nullptr);
    if (w.display != nullptr)
        ++liveHandles;
    if (w.display == nullptr || context.getWidth() <= 0 || context.getHeight() <= 0)
        return;
    // A null parent puts the window on the root, which makes it a top-level window.
    const ::Window parent = parentWindow != nullptr ? static_cast<::Window>(reinterpret_cast<uintptr_t>(parentWindow))
                                                    : DefaultRootWindow(w.display);
    XWindowAttributes parentAttributes;
    // A stale or made-up parent id makes XGetWindowAttributes raise BadWindow. The trap turns that
    // into a quiet failure, and the frame stays invalid.
    ErrorTrap trap;
    const Status known = XGetWindowAttributes(w.display, parent, &parentAttributes);
    if (trap.end(w.display) || known == 0)
        return;

    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None; // we paint every pixel: no flash of a background colour
    // ButtonMotionMask reports motion only while a button is held. StructureNotifyMask delivers
    // the DestroyNotify that idle() turns into gone.
    attributes.event_mask =
        ExposureMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask | StructureNotifyMask;
    ErrorTrap createTrap;
    w.id = XCreateWindow(w.display, parent, 0, 0, static_cast<unsigned>(context.getWidth()),
                         static_cast<unsigned>(context.getHeight()), 0, CopyFromParent, InputOutput,
                         CopyFromParent, CWBackPixmap | CWEventMask, &attributes);
    // XCreateWindow returns an id before the server has checked the request, so only the synced
    // trap shows whether the window exists.
    if (createTrap.end(w.display))
    {
        w.id = 0;
        return;
    }
    // The window copies visual and depth from its parent, so the image has to be made for the
    // parent's visual too.
    Visual* visual = parentAttributes.visual;
    w.visual = visual;
    w.depth = static_cast<unsigned>(parentAttributes.depth);
    if (!w.makeImage(visual, w.depth, context.getWidth(), context.getHeight()))
    {
        XDestroyWindow(w.display, w.id);
        w.id = 0;
        return;
    }
    w.red = Channel(visual->red_mask);
    w.green = Channel(visual->green_mask);
    w.blue = Channel(visual->blue_mask);
    const uint32_t probe = 1;
    // Rows may be copied whole only if pixels are 32-bit 0x00RRGGBB and the image's byte order
    // matches this machine's. Otherwise the memcpy'd words would land with their bytes swapped.
    const bool littleEndian = *reinterpret_cast<const unsigned char*>(&probe) == 1;
    w.directCopy = w.image->bits_per_pixel == 32 && visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 &&
                   visual->blue_mask == 0xff && (w.image->byte_order == LSBFirst) == littleEndian;
    w.gc = XCreateGC(w.display, w.id, 0, nullptr);
    XMapWindow(w.display, w.id);
    // The sync pushes the create, GC and map requests to the server now, before the host goes on.
    XSync(w.display, False);
}

CFrame::~CFrame()
{
    removeAll();
    Platform& w = *window;
    if (w.display == nullptr)
        return;
    // Destroying the image also frees the calloc'd buffer.
    if (w.image != nullptr)
        XDestroyImage(w.image); // frees the pixel buffer as well
    if (w.id != 0)
    {
        // The host may have destroyed its window, and ours with it, already.
        ErrorTrap trap;
        if (w.gc != nullptr)
            XFreeGC(w.display, w.gc);
        w.gc = nullptr;
        XDestroyWindow(w.display, w.id);
        trap.end(w.display);
    }
    // Closing the connection also frees any server resources the trapped requests could not free.
    XCloseDisplay(w.display);
    --liveHandles;
}

bool CFrame::isValid() const
{
    return window->id != 0;
}

bool CFrame::setSize(long width, long height, int newScale)
{
    Platform& w = *window;
    if (w.id == 0 || width <= 0 || height <= 0)
        return false;
    // The context is replaced before the image is rebuilt. If the new image cannot be made, the
    // window is destroyed and id set to 0, so the frame stops being valid.
    resizeContext(width, height, newScale);
    if (w.image != nullptr)
        XDestroyImage(w.image);
    if (!w.makeImage(w.visual, w.depth, width, height))
    {
        ErrorTrap trap;
        XFreeGC(w.display, w.gc);
        w.gc = nullptr;
        XDestroyWindow(w.display, w.id);
        trap.end(w.display);
        w.id = 0;
        return false;
    }
    ErrorTrap trap;
    XResizeWindow(w.display, w.id, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // A failed resize marks the window gone, so idle() stops drawing, yet the call still reports
    // success.
    if (trap.end(w.display))
        w.gone = true;
    return true;
}

void* CFrame::getPlatformWindow() const
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(window->id));
}

int CFrame::getEventFd() const
{
    // The descriptor becomes readable when the server sends events, which tells the host when
    // idle() has work.
    return window->id != 0 ? ConnectionNumber(window->display) : -1;
}

long CFrame::liveNativeHandles()
{
    return liveHandles.load();
}

double CFrame::desktopScaleFactor(void* /*parentWindow*/)
{
    // The resources are read over a short-lived connection of their own, and the parent window
    // plays no part.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 0.0;
    double dpi = 0.0;
    // The resources the desktop loaded into the server: "Xft.dpi:\t144" among other lines.
    if (const char* resources = XResourceManagerString(display))
    {
        const char* at = std::strstr(resources, "Xft.dpi:");
        // Only a match at the start of a line counts. Given "Xft.dpi:\t144", strtod skips the tab
        // and reads 144, and 144 / 96 = 1.5. Values outside 0–1000 give 0.
        if (at != nullptr && (at == resources || at[-1] == '\n'))
            dpi = std::strtod(at + 8, nullptr);
    }
    XCloseDisplay(display);
    return dpi > 0.0 && dpi < 1000.0 ? dpi / 96.0 : 0.0;
}

void CFrame::idle()
{
    Platform& w = *window;
    if (w.id == 0)
        return;
    std::vector<CRect> exposed;
    // Every event queued on this frame's connection is handled before drawing. Events for other
    // windows are read and dropped.
    while (XPending(w.display) > 0)
    {
        XEvent event;
        XNextEvent(w.display, &event);
        if (event.xany.window != w.id)
            continue;
        switch (event.type)
        {
        case DestroyNotify:
            w.gone = true;
            break;
        case Expose:
            exposed.emplace_back(event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                                 event.xexpose.y + event.xexpose.height);
            break;
        case ButtonPress:
            // Only the left button drives presses and the right button context clicks. Other
            // buttons are ignored.
            if (event.xbutton.button == Button1)
                mouseDown(CPoint(event.xbutton.x, event.xbutton.y), modifiersOf(event.xbutton.state));
            else if (event.xbutton.button == Button3)
                contextClick(CPoint(event.xbutton.x, event.xbutton.y));
            break;
        case MotionNotify:
            mouseMoved(CPoint(event.xmotion.x, event.xmotion.y), modifiersOf(event.xmotion.state));
            break;
        case ButtonRelease:
            if (event.xbutton.button == Button1)
                mouseUp(CPoint(event.xbutton.x, event.xbutton.y), modifiersOf(event.xbutton.state));
            break;
        default:
            break;
        }
    }

    // Once the window is gone, neither drawDirty nor XPutImage runs again.
    if (w.gone)
        return;
    std::vector<CRect> dirty;
    drawDirty(dirty);
    const CRect whole(0, 0, context.getWidth(), context.getHeight());
    // Exposed areas are copied from the image as it stands after the dirty views were redrawn into
    // it.
    dirty.insert(dirty.end(), exposed.begin(), exposed.end());
    if (dirty.empty())
        return;
    ErrorTrap trap;
    for (const CRect& area : dirty)
    {
        // Both dirty and exposed areas may reach past the image, so each is clipped first, because
        // put() depends on that.
        const CRect clipped = area.intersection(whole);
        if (!clipped.isEmpty())
            w.put(context, clipped);
    }
    // An error while copying to the window marks it gone, and later idles draw nothing.
    if (trap.end(w.display))
        w.gone = true;
}

