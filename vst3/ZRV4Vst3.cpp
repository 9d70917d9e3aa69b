#include "vst3/ZRV4Vst3.h"

#include <algorithm>
#include <cstring>

#include "shell/HostText.h"
#include "shell/StateStream.h"

using namespace vst3;

namespace
{

template <typename T> T* const* channelsOf(AudioBusBuffers& bus)
{
    if constexpr (sizeof(T) == sizeof(float))
        return bus.channelBuffers32;
    else
        return bus.channelBuffers64;
}

} // namespace

// --- Component ------------------------------------------------------------

tresult ZRV4Vst3::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus)
{
    if (type != kAudio || !isMainBus(dir, index))
        return kInvalidArgument;
    std::memset(&bus, 0, sizeof bus);
    bus.mediaType = kAudio;
    bus.direction = dir;
    bus.channelCount = dir == kInput ? buses.inChannels() : buses.outChannels();
    HostText::widen(bus.name, dir == kInput ? "Input" : "Output");
    bus.busType = kMain;
    bus.flags = BusInfo::kDefaultActive;
    return kResultOk;
}

tresult ZRV4Vst3::setActive(TBool state)
{
    if (state)
        core.resume();
    // A factor that reached the processor while nothing announced it (a host
    // that does not pass the processor's changes back) shows from here.
    announceLatency();
    return kResultOk;
}

tresult ZRV4Vst3::readState(IBStream* stream)
{
    auto read = [stream](uint8_t* to, size_t count) -> int64_t
    {
        int32 got = 0;
        return stream->read(to, static_cast<int32>(count), &got) == kResultOk ? got : -1;
    };
    if (stream == nullptr || !StateStream::load(core, read))
        return kResultFalse;
    if (shown.readCore())
        latencyChanged();
    return kResultOk;
}

tresult ZRV4Vst3::getState(IBStream* state)
{
    if (state == nullptr)
        return kInvalidArgument;
    // The controller may show changes that no block has brought to the
    // processor yet: a host that saves before its next block, or that stops
    // processing an effect it switched off (Ardour). The core takes them now,
    // so that the project keeps what the player sees.
    for (int32_t i = 0; i < kNumParameters; ++i)
        if (shown.get(i) != core.getParameter(i))
            core.setParameter(i, shown.get(i));
    auto write = [state](const uint8_t* bytes, size_t count) -> int64_t
    {
        int32 written = 0;
        return state->write(const_cast<uint8_t*>(bytes), static_cast<int32>(count), &written) == kResultOk
                   ? written
                   : -1;
    };
    return StateStream::save(core, write) ? kResultOk : kResultFalse;
}

// --- Processing -------------------------------------------------------------

tresult ZRV4Vst3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                     int32 numOuts)
{
    auto channels = [](SpeakerArrangement a) { return a == kArrMono ? 1 : (a == kArrStereo ? 2 : 0); };
    if (numIns != 1 || numOuts != 1 || inputs == nullptr || outputs == nullptr)
        return kResultFalse;
    return BusLayout::select(channels(inputs[0]), channels(outputs[0]), buses) ? kResultTrue : kResultFalse;
}

tresult ZRV4Vst3::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr)
{
    if (!isMainBus(dir, index))
        return kInvalidArgument;
    arr = (dir == kInput ? buses.monoIn : buses.monoOut) ? kArrMono : kArrStereo;
    return kResultOk;
}

tresult ZRV4Vst3::setupProcessing(ProcessSetup& setup)
{
    if (setup.symbolicSampleSize != kSample32 && setup.symbolicSampleSize != kSample64)
        return kResultFalse;
    // A rate the core refuses is refused, and the one in use stays.
    return core.setSampleRate(setup.sampleRate) ? kResultOk : kResultFalse;
}

tresult ZRV4Vst3::process(ProcessData& data)
{
    if (data.symbolicSampleSize == kSample64)
        processAudio<double>(data);
    else
        processAudio<float>(data);
    return kResultOk;
}

// The host's change queues as the block walks them. The controller shows
// what the processor takes, also in hosts that do not pass their automation
// on to the controller.
class ZRV4Vst3::Changes
{
  public:
    Changes(ZRV4Vst3& owner, IParameterChanges* changes) : owner(owner), changes(changes) {}

    int32 queueCount() { return changes != nullptr ? changes->getParameterCount() : 0; }
    int32 pointCount(int32 q)
    {
        IParamValueQueue* queue = changes->getParameterData(q);
        return queue != nullptr ? queue->getPointCount() : 0;
    }
    bool offsetOf(int32 q, int32 point, int32& offset)
    {
        ParamValue value = 0.0;
        return changes->getParameterData(q)->getPoint(point, offset, value) == kResultOk;
    }
    void apply(int32 q, int32 point)
    {
        IParamValueQueue* queue = changes->getParameterData(q);
        int32 offset = 0;
        ParamValue value = 0.0;
        float taken = 0.0f;
        const ParamID id = queue->getParameterId();
        if (queue->getPoint(point, offset, value) == kResultOk &&
            owner.block.setParameter(id, value, ParameterTable::valueForVst3, taken))
            owner.shown.taken(static_cast<int32_t>(id), taken);
    }

  private:
    ZRV4Vst3& owner;
    IParameterChanges* changes;
};

template <typename T> void ZRV4Vst3::processAudio(ProcessData& data)
{
    const int32 frames = std::max<int32>(data.numSamples, 0);
    AudioBusBuffers* input = data.numInputs > 0 ? data.inputs : nullptr;
    AudioBusBuffers* output = data.numOutputs > 0 ? data.outputs : nullptr;
    T* const* in = input != nullptr ? channelsOf<T>(*input) : nullptr;
    T* const* out = output != nullptr ? channelsOf<T>(*output) : nullptr;
    const bool audio = buses.carries(in, in != nullptr ? input->numChannels : 0, out,
                                     out != nullptr ? output->numChannels : 0);

    Changes changes(*this, data.inputParameterChanges);
    ChangeWalk<Changes> walk(changes);
    block.process(buses.buffers<T>(in, out), audio ? frames : 0, walk);
    reportFactor(data.outputParameterChanges);
    if (audio)
        output->silenceFlags = HostBlock::silentChannels(out, buses.outChannels(), frames);
}

void ZRV4Vst3::reportFactor(IParameterChanges* out)
{
    // A factor change the processor took (automation) goes back to the host
    // as the processor's change of Oversampling; the host hands it to the
    // controller on its interface thread, which announces the new delay.
    const OversamplingFactor factor = core.requestedFactor();
    if (factor == processorFactor || out == nullptr)
        return;
    int32 queueIndex = 0, pointIndex = 0;
    IParamValueQueue* queue = out->addParameterData(static_cast<ParamID>(kOversampling), queueIndex);
    const ParamValue value = ParameterTable::valueOf(factor);
    if (queue != nullptr && queue->addPoint(0, value, pointIndex) == kResultOk)
        processorFactor = factor;
}

// --- Controller -------------------------------------------------------------

tresult ZRV4Vst3::getParameterInfo(int32 paramIndex, vst3::ParameterInfo& info)
{
    if (!ParameterTable::isValid(paramIndex))
        return kInvalidArgument;
    const ::ParameterInfo& description = ParameterTable::info(paramIndex);
    std::memset(&info, 0, sizeof info);
    info.id = static_cast<ParamID>(paramIndex);
    HostText::widen(info.title, description.name);
    HostText::widen(info.shortTitle, description.shortLabel);
    HostText::widen(info.units, ParameterTable::unitText(paramIndex));
    info.stepCount = ParameterTable::stepCount(paramIndex);
    info.defaultNormalizedValue = description.defaultValue;
    // Panel View is which face the panel shows: stored, never automated.
    if (description.automatable)
        info.flags |= vst3::ParameterInfo::kCanAutomate;
    if (paramIndex == kBypass)
        info.flags |= vst3::ParameterInfo::kIsBypass;
    if (ParameterTable::plain(paramIndex).form == PlainForm::choice)
        info.flags |= vst3::ParameterInfo::kIsList;
    return kResultOk;
}

tresult ZRV4Vst3::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string)
{
    char text[64];
    const bool known = ParameterTable::formatHostValue(id, valueNormalized, ParameterTable::valueForVst3,
                                                       text, sizeof text, false);
    if (!known || string == nullptr)
        return kInvalidArgument;
    HostText::widen(string, 128, text); // a String128
    return kResultOk;
}

tresult ZRV4Vst3::getParamValueByString(ParamID id, char16* string, ParamValue& valueNormalized)
{
    if (!ParameterTable::isValidId(id) || string == nullptr)
        return kInvalidArgument;
    char text[128];
    float v = 0.0f;
    if (!HostText::ascii(string, text, sizeof text) ||
        !ParameterTable::parseValue(static_cast<int32_t>(id), text, v))
        return kResultFalse;
    valueNormalized = v;
    return kResultOk;
}

ParamValue ZRV4Vst3::normalizedParamToPlain(ParamID id, ParamValue valueNormalized)
{
    const auto index = static_cast<int32_t>(id);
    return ParameterTable::isValidId(id) ? ParameterTable::plainForVst3(index, valueNormalized) : 0.0;
}

ParamValue ZRV4Vst3::plainParamToNormalized(ParamID id, ParamValue plainValue)
{
    const auto index = static_cast<int32_t>(id);
    return ParameterTable::isValidId(id) ? ParameterTable::fromPlainForVst3(index, plainValue) : 0.0;
}

tresult ZRV4Vst3::setParamNormalized(ParamID id, ParamValue value)
{
    if (!ParameterTable::isValidId(id))
        return kInvalidArgument;
    show(static_cast<int32_t>(id), ParameterTable::valueForVst3(static_cast<int32_t>(id), value));
    return kResultOk;
}

IPlugView* ZRV4Vst3::createView(FIDString name)
{
#if ZRV4_WITH_EDITOR
    if (name != nullptr && std::strcmp(name, kEditorViewType) == 0)
        return new Vst3View(*this, this);
#endif
    (void)name;
    return nullptr;
}

// --- Panel link -------------------------------------------------------------

void ZRV4Vst3::PanelLink::performEdit(int32_t index, float value)
{
    if (!ParameterTable::isValid(index))
        return;
    const float taken = ParameterTable::valueForVst3(index, value);
    owner.show(index, taken);
    if (owner.handler)
        owner.handler->performEdit(static_cast<ParamID>(index), taken);
}
