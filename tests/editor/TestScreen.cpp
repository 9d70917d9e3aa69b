/*
 * Wraps one Xlib connection and drives it for the editor tests: override-redirect windows on the
 * root, the root's RESOURCE_MANAGER property, window grabs converted to 0x00RRGGBB, and XTest
 * pointer and Shift input. The constructor keeps the connection only when the server offers XTest.
 * Every other member uses the stored display without checking it, so callers test available()
 * first. Nearly every call ends with XSync, so the server has handled the request before the test
 * inspects the result. writePng saves a grab through libpng's simplified write API.
 */
#include "tests/editor/TestScreen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <png.h>

namespace
{
Display* dpy(void* p)
{
    return static_cast<Display*>(p);
}

// Counts the zero bits below a colour mask, which is how far its channel sits from bit 0. For
// 0x00ff00 the loop runs 8 times and returns 8; a zero mask returns 0.
int shiftOf(unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}
} // namespace

TestScreen::TestScreen()
{
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr)
        return;
    int event, error, major, minor;
    // Without XTest no synthetic input is possible, so the connection is closed and display stays
    // null, which makes available() false.
    if (!XTestQueryExtension(d, &event, &error, &major, &minor))
    {
        XCloseDisplay(d);
        return;
    }
    display = d;
}

TestScreen::~TestScreen()
{
    if (display != nullptr)
        XCloseDisplay(dpy(display));
}

unsigned long TestScreen::createWindow(int x, int y, int width, int height)
{
    Display* d = dpy(display);
    XSetWindowAttributes attributes{};
    // The black background gives grabs a fixed colour wherever nothing has drawn yet.
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(d, DefaultScreen(d));
    const Window w = XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                   CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(d, w);
    // Waits until the create and map requests are processed, so a window embedded or grabbed right
    // after finds this one.
    XSync(d, False);
    return w;
}

int TestScreen::width() const
{
    return DisplayWidth(dpy(display), DefaultScreen(dpy(display)));
}

int TestScreen::height() const
{
    return DisplayHeight(dpy(display), DefaultScreen(dpy(display)));
}

void TestScreen::setResources(const std::string& text)
{
    Display* d = dpy(display);
    const Atom property = XInternAtom(d, "RESOURCE_MANAGER", False);
    // An empty string deletes the property instead of storing a zero-length value.
    if (text.empty())
        XDeleteProperty(d, DefaultRootWindow(d), property);
    else
        XChangeProperty(d, DefaultRootWindow(d), property, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    XSync(d, False);
}

void TestScreen::destroyWindow(unsigned long window)
{
    XDestroyWindow(dpy(display), window);
    XSync(dpy(display), False);
}

unsigned TestScreen::childWindows(unsigned long window)
{
    Display* d = dpy(display);
    XSync(d, False);
    Window root, up, *children = nullptr;
    unsigned count = 0;
    // count stays 0 when XQueryTree fails; the child array is freed because only the count is
    // returned.
    if (XQueryTree(d, window, &root, &up, &children, &count) && children)
        XFree(children);
    return count;
}

std::vector<uint32_t> TestScreen::grab(unsigned long window, int width, int height)
{
    Display* d = dpy(display);
    XSync(d, False);
    // Pre-filled with zeros, so a failed XGetImage still returns width*height black pixels.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
    XImage* image = XGetImage(d, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                              ZPixmap);
    if (image == nullptr)
        return pixels;
    // With a red mask of 0xff0000, green 0xff00 and blue 0xff, the shifts are 16, 8 and 0, and
    // each channel lands in its byte of 0x00RRGGBB.
    const int rs = shiftOf(image->red_mask), gs = shiftOf(image->green_mask), bs = shiftOf(image->blue_mask);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const unsigned long p = XGetPixel(image, x, y);
            pixels[static_cast<size_t>(y) * width + x] = static_cast<uint32_t>(
                (((p & image->red_mask) >> rs) << 16) | (((p & image->green_mask) >> gs) << 8) |
                ((p & image->blue_mask) >> bs));
        }
    XDestroyImage(image);
    return pixels;
}

void TestScreen::moveTo(int x, int y)
{
    // Screen -1 lets XTest use the pointer's current screen; x and y are absolute root
    // coordinates.
    XTestFakeMotionEvent(dpy(display), -1, x, y, CurrentTime);
    XSync(dpy(display), False);
}

void TestScreen::button(bool down)
{
    XTestFakeButtonEvent(dpy(display), 1, down ? True : False, CurrentTime);
    XSync(dpy(display), False);
}

void TestScreen::shift(bool down)
{
    // Looks up the keycode bound to Shift_L in the server's current keymap.
    const KeyCode code = XKeysymToKeycode(dpy(display), XK_Shift_L);
    XTestFakeKeyEvent(dpy(display), code, down ? True : False, CurrentTime);
    XSync(dpy(display), False);
}

void TestScreen::click(int x, int y)
{
    moveTo(x, y);
    button(true);
    button(false);
}

void TestScreen::rightClick(int x, int y)
{
    moveTo(x, y);
    // Press and release go out back to back with one sync at the end, while click syncs after each
    // step.
    XTestFakeButtonEvent(dpy(display), 3, True, CurrentTime);
    XTestFakeButtonEvent(dpy(display), 3, False, CurrentTime);
    XSync(dpy(display), False);
}

bool writePng(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height)
{
    // Each pixel becomes three bytes: R, G, B. The loop stops at whichever of pixels or the
    // width*height buffer ends first, and unfilled bytes stay zero.
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < pixels.size() && i * 3 + 2 < rgb.size(); ++i)
    {
        rgb[i * 3] = static_cast<unsigned char>(pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<unsigned char>(pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<unsigned char>(pixels[i]);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 lets libpng derive it from width and PNG_FORMAT_RGB. Returns false when
    // libpng reports a failure.
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}
