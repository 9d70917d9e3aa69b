// The editor view: the panel window in the host's window (an X11 window ID
// or an HWND), idled on Linux by the host's run loop. Interface thread only;
// the view starts no thread.
#pragma once

#include <memory>

#include "editor/PanelWindow.h"
#include "vst3/Vst3Object.h"

namespace vst3
{

// What the view asks of the controller that made it.
class ViewOwner
{
  public:
    virtual EditorHost& editorHost() = 0;
    virtual int32 knobMode() const = 0;
    // Tells the host of a delay change that reached the core by another way
    // than the controller (automation on the audio thread); on each tick.
    virtual void announceLatency() = 0;

  protected:
    ~ViewOwner() = default;
};

class Vst3View final : public Object<Vst3View, Bases<FUnknown>, IPlugView, IPlugViewContentScaleSupport,
                                     ITimerHandler, IEventHandler>,
                       private HostIdle
{
  public:
    // controller is the owner's object, which the view holds a reference
    // to: it never outlives it.
    Vst3View(ViewOwner& owner, IEditController* controller);

    tresult ZRV4_VST3_CALL isPlatformTypeSupported(FIDString type) override;
    tresult ZRV4_VST3_CALL attached(void* parent, FIDString type) override;
    tresult ZRV4_VST3_CALL removed() override;
    tresult ZRV4_VST3_CALL onWheel(float) override { return kResultFalse; }
    tresult ZRV4_VST3_CALL onKeyDown(char16, int16, int16) override { return kResultFalse; }
    tresult ZRV4_VST3_CALL onKeyUp(char16, int16, int16) override { return kResultFalse; }
    tresult ZRV4_VST3_CALL getSize(ViewRect* size) override;
    tresult ZRV4_VST3_CALL onSize(ViewRect* newSize) override;
    tresult ZRV4_VST3_CALL onFocus(TBool) override { return kResultOk; }
    tresult ZRV4_VST3_CALL setFrame(IPlugFrame* newFrame) override
    {
        frame.reset(newFrame);
        return kResultOk;
    }
    tresult ZRV4_VST3_CALL canResize() override { return kResultTrue; }
    tresult ZRV4_VST3_CALL checkSizeConstraint(ViewRect* rect) override;
    tresult ZRV4_VST3_CALL setContentScaleFactor(float factor) override
    {
        window->setHostScale(factor);
        return kResultTrue;
    }

    // The host's run loop calls these.
    void ZRV4_VST3_CALL onTimer() override;
    void ZRV4_VST3_CALL onFDIsSet(int /*fd*/) override { onTimer(); }

  private:
    friend Object; // deletes it with the last reference
    ~Vst3View();
    // The host's run loop (Linux), as the panel window's timer and watch.
    bool startTimer(unsigned milliseconds) override
    {
        return runLoop && runLoop->registerTimer(this, milliseconds) == kResultOk;
    }
    void stopTimer() override { runLoop->unregisterTimer(this); }
    bool watchFd(int fd) override { return runLoop && runLoop->registerEventHandler(this, fd) == kResultOk; }
    void unwatchFd(int) override { runLoop->unregisterEventHandler(this); }
    // Asks the host's frame for the panel's size.
    void askHostForSize(int width, int height);

    ViewOwner& owner;
    Ref<IEditController> controller;
    std::unique_ptr<PanelWindow> window;
    Ref<IPlugFrame> frame;
    Ref<IRunLoop> runLoop;
};

} // namespace vst3
