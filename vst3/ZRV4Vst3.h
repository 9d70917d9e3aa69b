// The effect as a VST3 host sees it: one object that is both the audio
// component and its edit controller, on the format-neutral effect core.
//
// One object rather than two: the controller then needs no message channel
// to the processor, the state has one owner, and the latency the controller
// announces is read from the same core that processes. Hosts ask the
// component for IEditController before they create a controller of their own.
//
// Threads: process runs on the audio thread; everything else on the host's
// interface thread. The core takes parameter values from any thread.
#pragma once

#include <cstdint>

#include "editor/CabinetListHost.h"
#include "shell/BusLayout.h"
#include "shell/HostBlock.h"
#include "shell/ShownValues.h"
#include "shell/ZRV4Effect.h"
#include "vst3/Vst3Object.h"
#include "vst3/Vst3View.h"

namespace vst3
{

class ZRV4Vst3 final : public Object<ZRV4Vst3, Bases<FUnknown, IPluginBase>, IComponent, IAudioProcessor,
                                     IEditController, IEditController2, IProcessContextRequirements>,
                       public ViewOwner
{
  public:
    // The class ID, fixed forever: the MD5 of the text
    // "Tolvane Amps ZRV4 VST3 audio effect", as four big-endian words:
    //   printf '%s' 'Tolvane Amps ZRV4 VST3 audio effect' | md5sum
    //   33daabebb40421b47c61a4ce48d1df9b
    static constexpr Uid classId = makeUid(0x33DAABEB, 0xB40421B4, 0x7C61A4CE, 0x48D1DF9B);

    // IPluginBase, for the component and the controller alike. The host may
    // initialise the object once as each; there is nothing to do either
    // time: the core was built with the object.
    tresult ZRV4_VST3_CALL initialize(FUnknown*) override { return kResultOk; }
    tresult ZRV4_VST3_CALL terminate() override { return setComponentHandler(nullptr); }

    // IComponent. The component is its own controller; one bus each way.
    tresult ZRV4_VST3_CALL getControllerClassId(TUID) override { return kNotImplemented; }
    tresult ZRV4_VST3_CALL setIoMode(IoMode) override { return kResultOk; }
    int32 ZRV4_VST3_CALL getBusCount(MediaType type, BusDirection) override { return type == kAudio ? 1 : 0; }
    tresult ZRV4_VST3_CALL getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
    tresult ZRV4_VST3_CALL getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    tresult ZRV4_VST3_CALL activateBus(MediaType type, BusDirection dir, int32 index, TBool) override
    {
        return type == kAudio && isMainBus(dir, index) ? kResultOk : kInvalidArgument;
    }
    tresult ZRV4_VST3_CALL setActive(TBool state) override;
    // Component and controller state are the same chunk (StateChunk).
    tresult ZRV4_VST3_CALL setState(IBStream* state) override { return readState(state); }
    tresult ZRV4_VST3_CALL getState(IBStream* state) override;

    // IAudioProcessor
    tresult ZRV4_VST3_CALL setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                              SpeakerArrangement* outputs, int32 numOuts) override;
    tresult ZRV4_VST3_CALL getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override;
    tresult ZRV4_VST3_CALL canProcessSampleSize(int32 symbolicSampleSize) override
    {
        return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue
                                                                                  : kResultFalse;
    }
    uint32 ZRV4_VST3_CALL getLatencySamples() override
    {
        return static_cast<uint32>(shown.reportedLatency());
    }
    tresult ZRV4_VST3_CALL setupProcessing(ProcessSetup& setup) override;
    tresult ZRV4_VST3_CALL setProcessing(TBool) override { return kResultOk; }
    tresult ZRV4_VST3_CALL process(ProcessData& data) override;
    uint32 ZRV4_VST3_CALL getTailSamples() override { return core.tailSamples(); }

    // IEditController
    tresult ZRV4_VST3_CALL setComponentState(IBStream* state) override { return readState(state); }
    int32 ZRV4_VST3_CALL getParameterCount() override { return kNumParameters; }
    tresult ZRV4_VST3_CALL getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
    tresult ZRV4_VST3_CALL getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                 String128 string) override;
    tresult ZRV4_VST3_CALL getParamValueByString(ParamID id, char16* string,
                                                 ParamValue& valueNormalized) override;
    ParamValue ZRV4_VST3_CALL normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
    ParamValue ZRV4_VST3_CALL plainParamToNormalized(ParamID id, ParamValue plainValue) override;
    ParamValue ZRV4_VST3_CALL getParamNormalized(ParamID id) override
    {
        return ParameterTable::isValidId(id) ? shown.get(static_cast<int32_t>(id)) : 0.0;
    }
    tresult ZRV4_VST3_CALL setParamNormalized(ParamID id, ParamValue value) override;
    tresult ZRV4_VST3_CALL setComponentHandler(IComponentHandler* newHandler) override
    {
        handler.reset(newHandler);
        return kResultOk;
    }
    IPlugView* ZRV4_VST3_CALL createView(FIDString name) override;

    // IEditController2
    tresult ZRV4_VST3_CALL setKnobMode(int32 mode) override
    {
        if (mode < kCircularMode || mode > kLinearMode)
            return kResultFalse;
        knobModeValue = mode;
        return kResultOk;
    }
    tresult ZRV4_VST3_CALL openHelp(TBool) override { return kResultFalse; }
    tresult ZRV4_VST3_CALL openAboutBox(TBool) override { return kResultFalse; }

    // IProcessContextRequirements: the effect needs no transport information.
    uint32 ZRV4_VST3_CALL getProcessContextRequirements() override { return 0; }

    // ViewOwner, on the interface thread.
    EditorHost& editorHost() override { return panelLink; }
    int32 knobMode() const override { return knobModeValue; }
    void announceLatency() override
    {
        if (shown.coreFactorMoved())
            latencyChanged();
    }

  private:
    // The panel's link: values shown by the controller, edits to the host.
    class PanelLink : public CabinetListHost
    {
      public:
        explicit PanelLink(ZRV4Vst3& owner) : CabinetListHost(owner.core), owner(owner) {}
        float getParameter(int32_t index) override { return owner.shown.get(index); }
        void beginEdit(int32_t index) override
        {
            if (ParameterTable::isValid(index) && owner.handler)
                owner.handler->beginEdit(static_cast<ParamID>(index));
        }
        void performEdit(int32_t index, float value) override;
        void endEdit(int32_t index) override
        {
            if (ParameterTable::isValid(index) && owner.handler)
                owner.handler->endEdit(static_cast<ParamID>(index));
        }

      private:
        ZRV4Vst3& owner;
    };

    friend Object; // deletes it with the last reference
    ~ZRV4Vst3() = default;

    static bool isMainBus(BusDirection dir, int32 index)
    {
        return index == 0 && (dir == kInput || dir == kOutput);
    }

    class Changes;
    template <typename T> void processAudio(ProcessData& data);
    // Tells the host, by an output change, of a factor the processor took.
    void reportFactor(IParameterChanges* out);
    // A value from the host or the panel, shown by the controller at once.
    void show(int32_t index, float value)
    {
        if (shown.show(index, value))
            latencyChanged();
    }
    tresult readState(IBStream* stream);
    // The delay changed: the host restarts its processing to take it.
    void latencyChanged()
    {
        if (handler)
            handler->restartComponent(kLatencyChanged);
    }

    ZRV4Effect core;
    PanelLink panelLink{*this};
    ShownValues shown{core};
    Ref<IComponentHandler> handler;
    HostBlock block{core};
    // Audio thread: the factor last sent back to the host.
    OversamplingFactor processorFactor = core.requestedFactor();
    int32 knobModeValue = kLinearMode;
    BusLayout buses;
};

} // namespace vst3
