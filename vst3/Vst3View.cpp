#include "vst3/Vst3View.h"

#include <cstring>

#include "editor/AmpPanel.h"
#include "vst3/ZRV4Vst3.h"

using namespace vst3;

namespace
{

#if defined(_WIN32)
constexpr FIDString platformType = kPlatformTypeHWND;
#else
constexpr FIDString platformType = kPlatformTypeX11EmbedWindowID;
#endif

} // namespace

Vst3View::Vst3View(ZRV4Vst3& controller)
    : controller(controller), link(controller.editorHost(), [this](int, int) { askHostForSize(); })
{
    controller.addRef(); // the view never outlives its controller
    panel.reset(new AmpPanel(link));
}

Vst3View::~Vst3View()
{
    removed();
    setFrame(nullptr);
    panel.reset();
    controller.release();
}

tresult Vst3View::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    void* found = nullptr;
    if (sameUid(iid, FUnknown::iid) || sameUid(iid, IPlugView::iid))
        found = static_cast<IPlugView*>(this);
    else if (sameUid(iid, IPlugViewContentScaleSupport::iid))
        found = static_cast<IPlugViewContentScaleSupport*>(this);
    else if (sameUid(iid, ITimerHandler::iid))
        found = static_cast<ITimerHandler*>(this);
    else if (sameUid(iid, IEventHandler::iid))
        found = static_cast<IEventHandler*>(this);
    *obj = found;
    if (found == nullptr)
        return kNoInterface;
    addRef();
    return kResultOk;
}

uint32 Vst3View::addRef()
{
    return references.add();
}

uint32 Vst3View::release()
{
    return references.release(this);
}

tresult Vst3View::isPlatformTypeSupported(FIDString type)
{
    return type != nullptr && std::strcmp(type, platformType) == 0 ? kResultTrue : kResultFalse;
}

tresult Vst3View::attached(void* parent, FIDString type)
{
    if (open)
        return kResultFalse;
    if (parent == nullptr || isPlatformTypeSupported(type) != kResultTrue)
        return kInvalidArgument;
    panel->setKnobMode(controller.knobMode());
    if (!panel->open(parent))
        return kResultFalse;
    open = true;
    startTimer();
    return kResultOk;
}

tresult Vst3View::removed()
{
    if (!open)
        return kResultFalse;
    stopTimer();
    // The toolkit tolerates a parent that the host destroyed first.
    panel->close();
    open = false;
    return kResultOk;
}

tresult Vst3View::getSize(ViewRect* size)
{
    if (size == nullptr)
        return kInvalidArgument;
    *size = ViewRect{0, 0, panel->viewWidth(), panel->viewHeight()};
    return kResultOk;
}

tresult Vst3View::onSize(ViewRect* newSize)
{
    if (newSize == nullptr)
        return kInvalidArgument;
    // The host sized the window: to a scale's size after checkSizeConstraint,
    // or back to the size the view asked for.
    const int percent = AmpPanel::scaleOfSize(newSize->right - newSize->left, newSize->bottom - newSize->top);
    if (percent == 0)
        return kResultFalse;
    panel->setScale(percent);
    return kResultOk;
}

tresult Vst3View::checkSizeConstraint(ViewRect* rect)
{
    if (rect == nullptr)
        return kInvalidArgument;
    // The largest scale that fits what the player dragged, at the panel's aspect.
    const int percent = AmpPanel::scaleToFit(rect->right - rect->left, rect->bottom - rect->top);
    rect->right = rect->left + AmpPanel::widthAt(percent);
    rect->bottom = rect->top + AmpPanel::heightAt(percent);
    return kResultOk;
}

tresult Vst3View::setContentScaleFactor(float factor)
{
    if (panel->setHostScale(factor) && open)
        askHostForSize();
    return kResultTrue;
}

void Vst3View::askHostForSize()
{
    if (frame == nullptr)
        return;
    ViewRect rect{0, 0, panel->viewWidth(), panel->viewHeight()};
    frame->resizeView(this, &rect);
}

tresult Vst3View::setFrame(IPlugFrame* newFrame)
{
    if (newFrame != nullptr)
        newFrame->addRef();
    if (frame != nullptr)
        frame->release();
    frame = newFrame;
    return kResultOk;
}

void Vst3View::onTimer()
{
    if (!open)
        return;
    panel->idle();
    // A factor changed by automation reaches the core on the audio thread;
    // the host hears of its delay here, on the interface thread.
    controller.announceLatency();
}

void Vst3View::onFDIsSet(int /*fd*/)
{
    onTimer();
}

bool Vst3View::isOpen() const
{
    return open;
}

void Vst3View::startTimer()
{
#if defined(_WIN32)
    windowsTimer.start(idleInterval, [this] { onTimer(); });
#else
    if (frame == nullptr)
        return;
    void* loop = nullptr;
    if (frame->queryInterface(IRunLoop::iid.bytes, &loop) != kResultOk || loop == nullptr)
        return;
    runLoop = static_cast<IRunLoop*>(loop);
    // Events of the panel's window wake it at once; the timer moves the
    // controls when the host changes values.
    const int fd = panel->eventFd();
    watchingFd = fd >= 0 && runLoop->registerEventHandler(this, fd) == kResultOk;
    if (runLoop->registerTimer(this, idleInterval) != kResultOk && !watchingFd)
    {
        runLoop->release();
        runLoop = nullptr;
    }
#endif
}

void Vst3View::stopTimer()
{
#if defined(_WIN32)
    windowsTimer.stop();
#else
    if (runLoop != nullptr)
    {
        if (watchingFd)
            runLoop->unregisterEventHandler(this);
        watchingFd = false;
        runLoop->unregisterTimer(this);
        runLoop->release();
        runLoop = nullptr;
    }
#endif
}
