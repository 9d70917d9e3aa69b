#include "vst3/Vst3View.h"

#include <cstring>

using namespace vst3;

#if defined(_WIN32)
constexpr FIDString platformType = kPlatformTypeHWND;
#else
constexpr FIDString platformType = kPlatformTypeX11EmbedWindowID;
#endif

Vst3View::Vst3View(ViewOwner& owner, IEditController* controller) : owner(owner)
{
    this->controller.reset(controller);
    window.reset(new PanelWindow(
        owner.editorHost(), [this](int w, int h) { askHostForSize(w, h); }, this));
}

Vst3View::~Vst3View()
{
    removed();
    window.reset();
}

tresult Vst3View::isPlatformTypeSupported(FIDString type)
{
    return type != nullptr && std::strcmp(type, platformType) == 0 ? kResultTrue : kResultFalse;
}

tresult Vst3View::attached(void* parent, FIDString type)
{
    if (window->isAttached())
        return kResultFalse;
    if (parent == nullptr || isPlatformTypeSupported(type) != kResultTrue)
        return kInvalidArgument;
    window->setKnobMode(owner.knobMode());
#if !defined(_WIN32)
    // The run loop wakes the panel at once for events of its window; its
    // timer moves the controls when the host changes values.
    runLoop.query(frame.get());
#endif
    if (window->attach(parent, [this] { onTimer(); }))
        return kResultOk;
    runLoop.reset();
    return kResultFalse;
}

tresult Vst3View::removed()
{
    if (!window->detach())
        return kResultFalse;
    runLoop.reset();
    return kResultOk;
}

tresult Vst3View::getSize(ViewRect* size)
{
    if (size == nullptr)
        return kInvalidArgument;
    *size = ViewRect{0, 0, window->width(), window->height()};
    return kResultOk;
}

// The host sized the window: to a scale's size after checkSizeConstraint,
// or back to the size the view asked for.
tresult Vst3View::onSize(ViewRect* newSize)
{
    if (newSize == nullptr)
        return kInvalidArgument;
    return window->resize(newSize->right - newSize->left, newSize->bottom - newSize->top) ? kResultOk
                                                                                          : kResultFalse;
}

tresult Vst3View::checkSizeConstraint(ViewRect* rect)
{
    if (rect == nullptr)
        return kInvalidArgument;
    int32 width = rect->right - rect->left, height = rect->bottom - rect->top;
    PanelWindow::fit(width, height);
    rect->right = rect->left + width;
    rect->bottom = rect->top + height;
    return kResultOk;
}

void Vst3View::askHostForSize(int width, int height)
{
    ViewRect rect{0, 0, width, height};
    if (frame)
        frame->resizeView(this, &rect);
}

void Vst3View::onTimer()
{
    if (!window->isAttached())
        return;
    window->idle();
    // A factor changed by automation reaches the core on the audio thread;
    // the host hears of its delay here, on the interface thread.
    owner.announceLatency();
}
