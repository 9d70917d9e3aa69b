#include "vst3/ZRV4Vst3.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "shell/StateChunk.h"
#include "vst3/Vst3Parameters.h"
#include "vst3/Vst3Strings.h"

#if ZRV4_WITH_EDITOR
#include "vst3/Vst3View.h"
#endif

using namespace vst3;

namespace
{

bool isParameter(ParamID id)
{
    return id < static_cast<ParamID>(kNumParameters);
}

// Queues beyond this many in one block (a host sending changes of unknown
// IDs) are applied at the start of the block.
constexpr int32 maxQueues = 64;

} // namespace

ZRV4Vst3::ZRV4Vst3()
{
    for (int32_t i = 0; i < kNumParameters; ++i)
        shown[i].store(core.getParameter(i), std::memory_order_relaxed);
    lastCoreFactor = core.requestedFactor();
    processorFactor = lastCoreFactor;
    latency.store(core.latencySamples(), std::memory_order_relaxed);
}

ZRV4Vst3::~ZRV4Vst3()
{
    if (handler != nullptr)
        handler->release();
}

tresult ZRV4Vst3::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    void* found = nullptr;
    if (sameUid(iid, FUnknown::iid) || sameUid(iid, IPluginBase::iid) || sameUid(iid, IComponent::iid))
        found = static_cast<IComponent*>(this);
    else if (sameUid(iid, IAudioProcessor::iid))
        found = static_cast<IAudioProcessor*>(this);
    else if (sameUid(iid, IEditController::iid))
        found = static_cast<IEditController*>(this);
    else if (sameUid(iid, IEditController2::iid))
        found = static_cast<IEditController2*>(this);
    else if (sameUid(iid, IProcessContextRequirements::iid))
        found = static_cast<IProcessContextRequirements*>(this);
    *obj = found;
    if (found == nullptr)
        return kNoInterface;
    addRef();
    return kResultOk;
}

uint32 ZRV4Vst3::addRef()
{
    return references.add();
}

uint32 ZRV4Vst3::release()
{
    return references.release(this);
}

// The host may initialise the object once as component and once as
// controller; there is nothing to do either time: the core was built with
// the object.
tresult ZRV4Vst3::initialize(FUnknown* /*context*/)
{
    return kResultOk;
}

tresult ZRV4Vst3::terminate()
{
    setComponentHandler(nullptr);
    return kResultOk;
}

// --- Component ------------------------------------------------------------

tresult ZRV4Vst3::getControllerClassId(TUID /*classId*/)
{
    return kNotImplemented; // the component is its own controller
}

tresult ZRV4Vst3::setIoMode(IoMode /*mode*/)
{
    return kResultOk;
}

int32 ZRV4Vst3::getBusCount(MediaType type, BusDirection /*dir*/)
{
    return type == kAudio ? 1 : 0;
}

tresult ZRV4Vst3::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus)
{
    if (type != kAudio || index != 0 || (dir != kInput && dir != kOutput))
        return kInvalidArgument;
    std::memset(&bus, 0, sizeof bus);
    bus.mediaType = kAudio;
    bus.direction = dir;
    bus.channelCount = (dir == kInput ? monoInput : monoOutput) ? 1 : 2;
    copyString(bus.name, dir == kInput ? "Input" : "Output");
    bus.busType = kMain;
    bus.flags = BusInfo::kDefaultActive;
    return kResultOk;
}

tresult ZRV4Vst3::getRoutingInfo(RoutingInfo& /*inInfo*/, RoutingInfo& /*outInfo*/)
{
    return kNotImplemented; // one bus each way
}

tresult ZRV4Vst3::activateBus(MediaType type, BusDirection dir, int32 index, TBool /*state*/)
{
    return type == kAudio && index == 0 && (dir == kInput || dir == kOutput) ? kResultOk : kInvalidArgument;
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

bool ZRV4Vst3::readState(IBStream* stream)
{
    if (stream == nullptr)
        return false;
    std::vector<uint8_t> chunk(StateChunk::headerSize);
    auto readExactly = [stream](uint8_t* to, int32 count)
    {
        while (count > 0)
        {
            int32 got = 0;
            if (stream->read(to, count, &got) != kResultOk || got <= 0 || got > count)
                return false;
            to += got;
            count -= got;
        }
        return true;
    };
    if (!readExactly(chunk.data(), static_cast<int32>(StateChunk::headerSize)))
        return false;
    // An older chunk may be shorter than the header read.
    const size_t length = StateChunk::chunkSize(chunk.data());
    if (length < StateChunk::headerSize)
        return false;
    chunk.resize(length);
    if (!readExactly(chunk.data() + StateChunk::headerSize, static_cast<int32>(length - StateChunk::headerSize)))
        return false;
    // A chunk is the whole stream: bytes after it make a stream that is not
    // ours, refused as the CLAP plug-in refuses it.
    uint8_t more = 0;
    int32 extra = 0;
    if (stream->read(&more, 1, &extra) == kResultOk && extra > 0)
        return false;
    if (!StateChunk::load(core, chunk.data(), chunk.size()))
        return false;
    for (int32_t i = 0; i < kNumParameters; ++i)
        shown[i].store(core.getParameter(i), std::memory_order_relaxed);
    // The state's factor is the one in force, whatever the controller
    // announced before.
    lastCoreFactor = core.requestedFactor();
    reportLatency(ZRV4Effect::latencyFor(lastCoreFactor));
    return true;
}

tresult ZRV4Vst3::setState(IBStream* state)
{
    return readState(state) ? kResultOk : kResultFalse;
}

tresult ZRV4Vst3::getState(IBStream* state)
{
    if (state == nullptr)
        return kInvalidArgument;
    const std::vector<uint8_t> chunk = StateChunk::save(core);
    const int32 total = static_cast<int32>(chunk.size());
    // A stream may take less than asked at a time.
    int32 done = 0;
    while (done < total)
    {
        int32 written = 0;
        if (state->write(const_cast<uint8_t*>(chunk.data()) + done, total - done, &written) != kResultOk ||
            written <= 0 || written > total - done)
            return kResultFalse;
        done += written;
    }
    return kResultOk;
}

// --- Processing -------------------------------------------------------------

tresult ZRV4Vst3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                     int32 numOuts)
{
    // Stereo in and out, or a mono input (a guitar) into mono or stereo.
    if (numIns != 1 || numOuts != 1 || inputs == nullptr || outputs == nullptr)
        return kResultFalse;
    const SpeakerArrangement in = inputs[0], out = outputs[0];
    const bool ok = (in == kArrStereo && out == kArrStereo) || (in == kArrMono && out == kArrStereo) ||
                    (in == kArrMono && out == kArrMono);
    if (!ok)
        return kResultFalse;
    monoInput = in == kArrMono;
    monoOutput = out == kArrMono;
    return kResultTrue;
}

tresult ZRV4Vst3::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr)
{
    if (index != 0 || (dir != kInput && dir != kOutput))
        return kInvalidArgument;
    arr = (dir == kInput ? monoInput : monoOutput) ? kArrMono : kArrStereo;
    return kResultOk;
}

tresult ZRV4Vst3::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue : kResultFalse;
}

uint32 ZRV4Vst3::getLatencySamples()
{
    return static_cast<uint32>(latency.load(std::memory_order_relaxed));
}

tresult ZRV4Vst3::setupProcessing(ProcessSetup& setup)
{
    if (setup.symbolicSampleSize != kSample32 && setup.symbolicSampleSize != kSample64)
        return kResultFalse;
    // A rate the core refuses is refused, and the one in use stays.
    return core.setSampleRate(setup.sampleRate) ? kResultOk : kResultFalse;
}

tresult ZRV4Vst3::setProcessing(TBool /*state*/)
{
    return kResultOk;
}

uint32 ZRV4Vst3::getTailSamples()
{
    return getLatencySamples();
}

tresult ZRV4Vst3::process(ProcessData& data)
{
    if (data.symbolicSampleSize == kSample64)
        processAudio<double>(data);
    else
        processAudio<float>(data);
    return kResultOk;
}

namespace
{

template <typename T> T* const* channelsOf(AudioBusBuffers& bus);
template <> float* const* channelsOf<float>(AudioBusBuffers& bus)
{
    return bus.channelBuffers32;
}
template <> double* const* channelsOf<double>(AudioBusBuffers& bus)
{
    return bus.channelBuffers64;
}

// The points of the block's change queues, walked in the order of their
// sample offsets.
class ChangeWalk
{
  public:
    explicit ChangeWalk(IParameterChanges* changes)
    {
        queues = changes != nullptr ? std::min(changes->getParameterCount(), maxQueues) : 0;
        for (int32 q = 0; q < queues; ++q)
        {
            queue[q] = changes->getParameterData(q);
            points[q] = queue[q] != nullptr ? queue[q]->getPointCount() : 0;
            next[q] = 0;
        }
        extra = changes;
        extraStart = queues;
    }

    // Sends every point at or before offset to the effect.
    template <typename Apply> void applyUpTo(int32 offset, Apply apply)
    {
        for (int32 q = 0; q < queues; ++q)
            while (next[q] < points[q])
            {
                int32 at = 0;
                ParamValue value = 0.0;
                if (queue[q]->getPoint(next[q], at, value) != kResultOk)
                {
                    next[q] = points[q];
                    break;
                }
                if (at > offset)
                    break;
                apply(queue[q]->getParameterId(), value);
                ++next[q];
            }
        // Queues past the walked ones count as changes at the block start.
        if (extra != nullptr)
        {
            const int32 all = extra->getParameterCount();
            for (int32 q = extraStart; q < all; ++q)
                if (IParamValueQueue* more = extra->getParameterData(q))
                {
                    const int32 n = more->getPointCount();
                    int32 at = 0;
                    ParamValue value = 0.0;
                    if (n > 0 && more->getPoint(n - 1, at, value) == kResultOk)
                        apply(more->getParameterId(), value);
                }
            extra = nullptr;
        }
    }

    // The first offset of a point not yet applied, or end.
    int32 nextOffset(int32 end)
    {
        int32 first = end;
        for (int32 q = 0; q < queues; ++q)
            if (next[q] < points[q])
            {
                int32 at = 0;
                ParamValue value = 0.0;
                if (queue[q]->getPoint(next[q], at, value) == kResultOk)
                    first = std::min(first, at);
            }
        return first;
    }

  private:
    IParamValueQueue* queue[maxQueues];
    int32 points[maxQueues];
    int32 next[maxQueues];
    int32 queues;
    IParameterChanges* extra;
    int32 extraStart;
};

} // namespace

template <typename T> void ZRV4Vst3::processAudio(ProcessData& data)
{
    const int32 frames = std::max<int32>(data.numSamples, 0);
    T* const* in = nullptr;
    T* const* out = nullptr;
    if (data.numInputs > 0 && data.inputs != nullptr && data.inputs[0].numChannels > 0)
        in = channelsOf<T>(data.inputs[0]);
    if (data.numOutputs > 0 && data.outputs != nullptr && data.outputs[0].numChannels > 0)
        out = channelsOf<T>(data.outputs[0]);
    const bool audio = in != nullptr && out != nullptr && in[0] != nullptr && out[0] != nullptr &&
                       (monoInput || (data.inputs[0].numChannels > 1 && in[1] != nullptr)) &&
                       (monoOutput || (data.outputs[0].numChannels > 1 && out[1] != nullptr));

    ChangeWalk walk(data.inputParameterChanges);
    // The controller shows what the processor takes, also in hosts that do
    // not pass their automation on to the controller.
    auto apply = [this](ParamID id, ParamValue value)
    {
        if (!isParameter(id))
            return;
        // A non-finite value goes to the core as it is, which ignores it.
        if (!std::isfinite(value))
        {
            core.setParameter(static_cast<int32_t>(id), static_cast<float>(value));
            return;
        }
        const float v = Vst3Parameters::effectValue(static_cast<int32_t>(id), value);
        core.setParameter(static_cast<int32_t>(id), v);
        shown[id].store(v, std::memory_order_relaxed);
    };
    // Split the block at each change point: the values of a point hold from
    // its sample on.
    int32 position = 0;
    walk.applyUpTo(0, apply);
    while (audio && position < frames)
    {
        const int32 end = std::min(std::max(walk.nextOffset(frames), position + 1), frames);
        processPart<T>(in, out, position, end - position);
        position = end;
        if (position < frames && walk.nextOffset(frames) <= position)
            walk.applyUpTo(position, apply);
    }
    // Points past the block (or a block without audio) count from the next block on.
    walk.applyUpTo(INT32_MAX, apply);
    reportFactor(data.outputParameterChanges);
    if (!audio)
        return;
    // A channel is flagged silent only when all of it is exactly zero: in
    // pass-through the delay and the bypass fade carry sound past a silent
    // input, and the engines never give an exact zero.
    auto silent = [frames](const T* x)
    {
        for (int32 i = 0; i < frames; ++i)
            if (x[i] != T(0))
                return false;
        return true;
    };
    uint64 silence = silent(out[0]) ? 1u : 0u;
    if (!monoOutput && silent(out[1]))
        silence |= 2u;
    data.outputs[0].silenceFlags = silence;
}

void ZRV4Vst3::reportFactor(IParameterChanges* out)
{
    // A factor change the processor took (automation) goes back to the host
    // as the processor's change of Oversampling; the host hands it to the
    // controller on its interface thread, which announces the new delay.
    const unsigned factor = core.requestedFactor();
    if (factor == processorFactor || out == nullptr)
        return;
    int32 queueIndex = 0, pointIndex = 0;
    IParamValueQueue* queue = out->addParameterData(static_cast<ParamID>(kOversampling), queueIndex);
    const ParamValue value = factor == 2 ? 0.0 : factor == 8 ? 1.0 : 0.5;
    if (queue != nullptr && queue->addPoint(0, value, pointIndex) == kResultOk)
        processorFactor = factor;
}

template <typename T> void ZRV4Vst3::processPart(T* const* in, T* const* out, int32_t start, int32_t frames)
{
    if (!monoInput && !monoOutput)
    {
        core.process(in[0] + start, in[1] + start, out[0] + start, out[1] + start, frames);
        return;
    }
    T* copy = nullptr;
    T* discard = nullptr;
    if constexpr (sizeof(T) == sizeof(float))
    {
        copy = scratchIn32;
        discard = scratchOut32;
    }
    else
    {
        copy = scratchIn64;
        discard = scratchOut64;
    }
    // A mono input feeds both sides; the copy keeps it whole when the host
    // processes in place.
    for (int32_t done = 0; done < frames;)
    {
        const int32_t n = std::min(frames - done, scratchFrames);
        const T* in0 = in[0] + start + done;
        const T* in1 = in0;
        if (monoInput)
        {
            std::copy(in0, in0 + n, copy);
            in1 = copy;
        }
        else
            in1 = in[1] + start + done;
        T* out1 = monoOutput ? discard : out[1] + start + done;
        core.process(in0, in1, out[0] + start + done, out1, n);
        done += n;
    }
}

// --- Controller -------------------------------------------------------------

tresult ZRV4Vst3::setComponentState(IBStream* state)
{
    return readState(state) ? kResultOk : kResultFalse;
}

int32 ZRV4Vst3::getParameterCount()
{
    return kNumParameters;
}

tresult ZRV4Vst3::getParameterInfo(int32 paramIndex, vst3::ParameterInfo& info)
{
    if (!ParameterTable::isValid(paramIndex))
        return kInvalidArgument;
    const ::ParameterInfo& description = ParameterTable::info(paramIndex);
    std::memset(&info, 0, sizeof info);
    info.id = static_cast<ParamID>(paramIndex);
    copyString(info.title, description.name);
    copyString(info.shortTitle, description.shortLabel);
    copyString(info.units, Vst3Parameters::units(paramIndex));
    info.stepCount = Vst3Parameters::stepCount(paramIndex);
    info.defaultNormalizedValue = description.defaultValue;
    info.unitId = 0;
    // Panel View is which face the panel shows: stored, never automated.
    if (description.automatable)
        info.flags |= vst3::ParameterInfo::kCanAutomate;
    if (paramIndex == kBypass)
        info.flags |= vst3::ParameterInfo::kIsBypass;
    if (Vst3Parameters::isList(paramIndex))
        info.flags |= vst3::ParameterInfo::kIsList;
    return kResultOk;
}

tresult ZRV4Vst3::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string)
{
    if (!isParameter(id) || string == nullptr)
        return kInvalidArgument;
    char text[64];
    Vst3Parameters::format(static_cast<int32_t>(id), valueNormalized, text, sizeof text);
    copyString(string, text);
    return kResultOk;
}

tresult ZRV4Vst3::getParamValueByString(ParamID id, char16* string, ParamValue& valueNormalized)
{
    if (!isParameter(id) || string == nullptr)
        return kInvalidArgument;
    char text[128];
    if (!toAscii(string, text, sizeof text))
        return kResultFalse;
    double v = 0.0;
    if (!Vst3Parameters::parse(static_cast<int32_t>(id), text, v))
        return kResultFalse;
    valueNormalized = v;
    return kResultOk;
}

ParamValue ZRV4Vst3::normalizedParamToPlain(ParamID id, ParamValue valueNormalized)
{
    return isParameter(id) ? Vst3Parameters::toPlain(static_cast<int32_t>(id), valueNormalized) : 0.0;
}

ParamValue ZRV4Vst3::plainParamToNormalized(ParamID id, ParamValue plainValue)
{
    return isParameter(id) ? Vst3Parameters::fromPlain(static_cast<int32_t>(id), plainValue) : 0.0;
}

ParamValue ZRV4Vst3::getParamNormalized(ParamID id)
{
    return isParameter(id) ? shown[id].load(std::memory_order_relaxed) : 0.0;
}

tresult ZRV4Vst3::setParamNormalized(ParamID id, ParamValue value)
{
    if (!isParameter(id))
        return kInvalidArgument;
    show(static_cast<int32_t>(id), Vst3Parameters::effectValue(static_cast<int32_t>(id), value));
    return kResultOk;
}

void ZRV4Vst3::show(int32_t index, float value)
{
    shown[index].store(value, std::memory_order_relaxed);
    // The host learns the new factor's delay now; the factor itself reaches
    // the processor with the host's change, at its sample.
    if (index == kOversampling)
        reportLatency(ZRV4Effect::latencyFor(ParameterTable::oversamplingFactorFor(value)));
}

void ZRV4Vst3::announceLatency()
{
    // Only a factor that changed in the core since the last look counts: a
    // change the controller announced ahead of the processor is not undone.
    const unsigned factor = core.requestedFactor();
    if (factor == lastCoreFactor)
        return;
    lastCoreFactor = factor;
    reportLatency(ZRV4Effect::latencyFor(factor));
}

void ZRV4Vst3::reportLatency(int32_t samples)
{
    if (samples == latency.load(std::memory_order_relaxed))
        return;
    latency.store(samples, std::memory_order_relaxed);
    if (handler != nullptr)
        handler->restartComponent(kLatencyChanged);
}

tresult ZRV4Vst3::setComponentHandler(IComponentHandler* newHandler)
{
    if (newHandler == handler)
        return kResultOk;
    if (newHandler != nullptr)
        newHandler->addRef();
    if (handler != nullptr)
        handler->release();
    handler = newHandler;
    return kResultOk;
}

IPlugView* ZRV4Vst3::createView(FIDString name)
{
#if ZRV4_WITH_EDITOR
    if (name == nullptr || std::strcmp(name, kEditorViewType) != 0)
        return nullptr;
    return new Vst3View(*this);
#else
    (void)name;
    return nullptr;
#endif
}

tresult ZRV4Vst3::setKnobMode(int32 mode)
{
    if (mode < kCircularMode || mode > kLinearMode)
        return kResultFalse;
    knobModeValue = mode;
    return kResultOk;
}

tresult ZRV4Vst3::openHelp(TBool /*onlyCheck*/)
{
    return kResultFalse;
}

tresult ZRV4Vst3::openAboutBox(TBool /*onlyCheck*/)
{
    return kResultFalse;
}

// --- Panel link -------------------------------------------------------------

float ZRV4Vst3::PanelLink::getParameter(int32_t index)
{
    return ParameterTable::isValid(index) ? owner.shown[index].load(std::memory_order_relaxed) : 0.0f;
}

void ZRV4Vst3::PanelLink::beginEdit(int32_t index)
{
    if (ParameterTable::isValid(index) && owner.handler != nullptr)
        owner.handler->beginEdit(static_cast<ParamID>(index));
}

void ZRV4Vst3::PanelLink::performEdit(int32_t index, float value)
{
    if (!ParameterTable::isValid(index))
        return;
    const float taken = Vst3Parameters::effectValue(index, value);
    owner.show(index, taken);
    if (owner.handler != nullptr)
        owner.handler->performEdit(static_cast<ParamID>(index), taken);
}

void ZRV4Vst3::PanelLink::endEdit(int32_t index)
{
    if (ParameterTable::isValid(index) && owner.handler != nullptr)
        owner.handler->endEdit(static_cast<ParamID>(index));
}
