#include "tests/harness/Vst3Plugin.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "tests/harness/ModuleLibrary.h"

#if !defined(_WIN32)
#include <poll.h>
#endif

using namespace vst3;

namespace
{

std::string utf8Of(const char16* text, size_t size)
{
    std::string out;
    for (size_t i = 0; i < size && text[i] != 0; ++i)
    {
        const char16 c = text[i];
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800)
        {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

template <size_t N> std::string textOf(const char (&text)[N])
{
    return std::string(text, strnlen(text, N));
}

// Base of our host objects: they live as long as the plug-in object, so
// counting references has nothing to free.
template <typename Interface> class HostObject : public Interface
{
  public:
    tresult ZRV4_VST3_CALL queryInterface(const TUID iid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        *obj = nullptr;
        if (sameUid(iid, FUnknown::iid) || sameUid(iid, Interface::iid))
            *obj = this;
        return *obj != nullptr ? kResultOk : kNoInterface;
    }
    uint32 ZRV4_VST3_CALL addRef() override { return 2; }
    uint32 ZRV4_VST3_CALL release() override { return 1; }
};

class HostApplication final : public HostObject<IHostApplication>
{
  public:
    tresult ZRV4_VST3_CALL getName(String128 name) override
    {
        const char* text = "ZRV4 host layer";
        size_t i = 0;
        for (; text[i] != '\0'; ++i)
            name[i] = static_cast<char16>(text[i]);
        name[i] = 0;
        return kResultOk;
    }
    tresult ZRV4_VST3_CALL createInstance(TUID, TUID, void** obj) override
    {
        if (obj != nullptr)
            *obj = nullptr;
        return kNoInterface;
    }
};

// A growable stream over bytes, read from or written to at one position.
class MemoryStream final : public HostObject<IBStream>
{
  public:
    std::vector<uint8_t> bytes;
    size_t position = 0;
    // At most this many bytes per read or write, as a host's stream may.
    size_t chunk = SIZE_MAX;

    tresult ZRV4_VST3_CALL read(void* buffer, int32 count, int32* done) override
    {
        if (buffer == nullptr || count < 0)
            return kInvalidArgument;
        const size_t n =
            std::min({static_cast<size_t>(count), bytes.size() - std::min(position, bytes.size()), chunk});
        if (n > 0)
            std::memcpy(buffer, bytes.data() + position, n);
        position += n;
        if (done != nullptr)
            *done = static_cast<int32>(n);
        return kResultOk;
    }
    tresult ZRV4_VST3_CALL write(void* buffer, int32 count, int32* done) override
    {
        if (buffer == nullptr || count < 0)
            return kInvalidArgument;
        count = static_cast<int32>(std::min(static_cast<size_t>(count), chunk));
        if (bytes.size() < position + count)
            bytes.resize(position + count);
        std::memcpy(bytes.data() + position, buffer, static_cast<size_t>(count));
        position += static_cast<size_t>(count);
        if (done != nullptr)
            *done = count;
        return kResultOk;
    }
    tresult ZRV4_VST3_CALL seek(int64 pos, int32 mode, int64* result) override
    {
        int64 base = mode == kIBSeekSet   ? 0
                     : mode == kIBSeekCur ? static_cast<int64>(position)
                                          : static_cast<int64>(bytes.size());
        if (base + pos < 0)
            return kInvalidArgument;
        position = static_cast<size_t>(base + pos);
        if (result != nullptr)
            *result = static_cast<int64>(position);
        return kResultOk;
    }
    tresult ZRV4_VST3_CALL tell(int64* pos) override
    {
        if (pos == nullptr)
            return kInvalidArgument;
        *pos = static_cast<int64>(position);
        return kResultOk;
    }
};

class ValueQueue final : public HostObject<IParamValueQueue>
{
  public:
    ParamID id = 0;
    std::vector<std::pair<int32, ParamValue>> points;

    ParamID ZRV4_VST3_CALL getParameterId() override { return id; }
    int32 ZRV4_VST3_CALL getPointCount() override { return static_cast<int32>(points.size()); }
    tresult ZRV4_VST3_CALL getPoint(int32 index, int32& offset, ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return kInvalidArgument;
        offset = points[index].first;
        value = points[index].second;
        return kResultOk;
    }
    tresult ZRV4_VST3_CALL addPoint(int32 offset, ParamValue value, int32& index) override
    {
        index = getPointCount();
        points.emplace_back(offset, value);
        return kResultOk;
    }
};

// The changes of one block: a queue per parameter, points in offset order.
class Changes final : public HostObject<IParameterChanges>
{
  public:
    std::vector<std::unique_ptr<ValueQueue>> queues;
    int32 used = 0;

    void clear()
    {
        for (auto& q : queues)
            q->points.clear();
        used = 0;
    }
    void add(ParamID id, int32 offset, ParamValue value)
    {
        int32 index = 0;
        IParamValueQueue* q = addParameterData(id, index);
        auto& points = static_cast<ValueQueue*>(q)->points;
        auto at =
            std::upper_bound(points.begin(), points.end(), offset,
                             [](int32 o, const std::pair<int32, ParamValue>& p) { return o < p.first; });
        points.insert(at, {offset, value});
    }

    int32 ZRV4_VST3_CALL getParameterCount() override { return used; }
    IParamValueQueue* ZRV4_VST3_CALL getParameterData(int32 index) override
    {
        return index >= 0 && index < used ? queues[index].get() : nullptr;
    }
    IParamValueQueue* ZRV4_VST3_CALL addParameterData(const ParamID& id, int32& index) override
    {
        for (int32 i = 0; i < used; ++i)
            if (queues[i]->id == id)
            {
                index = i;
                return queues[i].get();
            }
        if (used == static_cast<int32>(queues.size()))
            queues.emplace_back(new ValueQueue());
        queues[used]->id = id;
        queues[used]->points.clear();
        index = used;
        return queues[used++].get();
    }
};

} // namespace

// The objects the plug-in reaches the host through.
struct Vst3Plugin::HostObjects
{
    Vst3Plugin& owner;
    HostApplication application;
    Changes pending;
    Changes current;
    Changes output;

    struct Handler final : HostObject<IComponentHandler>
    {
        Vst3Plugin* owner = nullptr;
        tresult ZRV4_VST3_CALL beginEdit(ParamID id) override { return record('b', id, 0.0); }
        tresult ZRV4_VST3_CALL performEdit(ParamID id, ParamValue v) override { return record('p', id, v); }
        tresult ZRV4_VST3_CALL endEdit(ParamID id) override { return record('e', id, 0.0); }
        tresult ZRV4_VST3_CALL restartComponent(int32 flags) override
        {
            std::lock_guard<std::mutex> guard(owner->recordLock);
            owner->restartRecord.push_back(flags);
            return kResultOk;
        }
        tresult record(char kind, ParamID id, ParamValue v)
        {
            std::lock_guard<std::mutex> guard(owner->recordLock);
            owner->editRecord.push_back({kind, id, v});
            return kResultOk;
        }
    } handler;

    // The view's frame, and on Linux the run loop that it asks for.
    struct Frame final : IPlugFrame, IRunLoop
    {
        struct Timer
        {
            ITimerHandler* handler;
            std::chrono::milliseconds interval;
            std::chrono::steady_clock::time_point due;
        };
        struct Watch
        {
            IEventHandler* handler;
            int fd;
        };
        std::vector<Timer> timers;
        std::vector<Watch> watches;
        std::vector<std::pair<int, int>> resized;

        // Drops every timer or watch of a handler.
        template <typename Entry, typename Handler>
        static void forget(std::vector<Entry>& entries, Handler* handler)
        {
            entries.erase(std::remove_if(entries.begin(), entries.end(),
                                         [handler](const Entry& e) { return e.handler == handler; }),
                          entries.end());
        }

        tresult ZRV4_VST3_CALL queryInterface(const TUID iid, void** obj) override
        {
            if (obj == nullptr)
                return kInvalidArgument;
            *obj = nullptr;
            if (sameUid(iid, FUnknown::iid) || sameUid(iid, IPlugFrame::iid))
                *obj = static_cast<IPlugFrame*>(this);
#if !defined(_WIN32)
            else if (sameUid(iid, IRunLoop::iid))
                *obj = static_cast<IRunLoop*>(this);
#endif
            return *obj != nullptr ? kResultOk : kNoInterface;
        }
        uint32 ZRV4_VST3_CALL addRef() override
        {
            return 2;
        }
        uint32 ZRV4_VST3_CALL release() override
        {
            return 1;
        }
        tresult ZRV4_VST3_CALL resizeView(IPlugView* view, ViewRect* size) override
        {
            if (view == nullptr || size == nullptr)
                return kInvalidArgument;
            resized.emplace_back(size->right - size->left, size->bottom - size->top);
            return view->onSize(size);
        }
        tresult ZRV4_VST3_CALL registerEventHandler(IEventHandler* handler, int fd) override
        {
            if (handler == nullptr)
                return kInvalidArgument;
            watches.push_back({handler, fd});
            return kResultOk;
        }
        tresult ZRV4_VST3_CALL unregisterEventHandler(IEventHandler* handler) override
        {
            forget(watches, handler);
            return kResultOk;
        }
        tresult ZRV4_VST3_CALL registerTimer(ITimerHandler* handler, uint64 ms) override
        {
            if (handler == nullptr)
                return kInvalidArgument;
            const auto interval = std::chrono::milliseconds(std::max<uint64>(ms, 1));
            timers.push_back({handler, interval, std::chrono::steady_clock::now() + interval});
            return kResultOk;
        }
        tresult ZRV4_VST3_CALL unregisterTimer(ITimerHandler* handler) override
        {
            forget(timers, handler);
            return kResultOk;
        }
        // One turn of the loop: ready descriptors, then due timers. A handler
        // may unregister itself (or others) while called.
        void turn()
        {
#if !defined(_WIN32)
            for (size_t i = 0; i < watches.size(); ++i)
            {
                pollfd p{watches[i].fd, POLLIN, 0};
                if (poll(&p, 1, 0) > 0)
                    watches[i].handler->onFDIsSet(watches[i].fd);
            }
#endif
            const auto now = std::chrono::steady_clock::now();
            for (size_t i = 0; i < timers.size(); ++i)
                if (timers[i].due <= now)
                {
                    timers[i].due = now + timers[i].interval;
                    timers[i].handler->onTimer();
                }
        }
    } frame;

    explicit HostObjects(Vst3Plugin& owner) : owner(owner)
    {
        handler.owner = &owner;
    }
};

Vst3Plugin::Vst3Plugin() = default;

std::string Vst3Plugin::modulePathOf(const std::string& bundle)
{
    std::string base = bundle;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    std::string name = base.substr(base.find_last_of("/\\") + 1);
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".vst3") == 0)
        name.resize(name.size() - 5);
#if defined(_WIN32)
    return base + "/Contents/x86_64-win/" + name + ".vst3";
#elif defined(__aarch64__)
    return base + "/Contents/aarch64-linux/" + name + ".so";
#else
    return base + "/Contents/x86_64-linux/" + name + ".so";
#endif
}

std::unique_ptr<Vst3Plugin> Vst3Plugin::load(const std::string& path, std::string& error)
{
    return load(path, error, HostSettings());
}

std::unique_ptr<Vst3Plugin> Vst3Plugin::load(const std::string& path, std::string& error,
                                             HostSettings settings)
{
    error.clear();
    std::unique_ptr<Vst3Plugin> plugin(new Vst3Plugin());
    plugin->hostObjects.reset(new HostObjects(*plugin));
    if (!(settings.sampleRate > 0.0f) || settings.sampleRate > 1.0e7f)
        settings.sampleRate = 44100.0f;
    if (settings.blockSize <= 0)
        settings.blockSize = 512;
    plugin->host = settings;

    // A bundle folder, or the module inside it.
    std::string file = path;
    std::string probe;
    plugin->module = ModuleLibrary::load(file, probe);
    if (!plugin->module)
    {
        file = modulePathOf(path);
        plugin->module = ModuleLibrary::load(file, error);
        if (!plugin->module)
            return nullptr;
    }
    plugin->modulePath = file;
#if defined(_WIN32)
    if (auto init = reinterpret_cast<bool (*)()>(plugin->module->symbol("InitDll")))
        if (!init())
        {
            error = file + ": InitDll failed";
            return nullptr;
        }
#else
    if (auto entry = reinterpret_cast<bool (*)(void*)>(plugin->module->symbol("ModuleEntry")))
        if (!entry(plugin->module->nativeHandle()))
        {
            error = file + ": ModuleEntry failed";
            return nullptr;
        }
#endif
    auto getFactory = reinterpret_cast<GetFactoryProc>(plugin->module->symbol("GetPluginFactory"));
    if (getFactory == nullptr || (plugin->factory = getFactory()) == nullptr)
    {
        error = file + ": no plug-in factory (GetPluginFactory missing or returned null)";
        return nullptr;
    }

    // The first audio effect class, with the richest information the factory gives.
    IPluginFactory2* factory2 = nullptr;
    plugin->factory->queryInterface(IPluginFactory2::iid.bytes, reinterpret_cast<void**>(&factory2));
    bool found = false;
    for (int32 i = 0; i < plugin->factory->countClasses() && !found; ++i)
    {
        PClassInfo info{};
        if (plugin->factory->getClassInfo(i, &info) != kResultOk ||
            textOf(info.category) != "Audio Module Class")
            continue;
        found = true;
        std::memcpy(plugin->cid, info.cid, 16);
        plugin->className = textOf(info.name);
        plugin->classCategory = textOf(info.category);
        if (factory2 != nullptr)
        {
            PClassInfo2 info2{};
            if (factory2->getClassInfo2(i, &info2) == kResultOk)
            {
                plugin->classVendor = textOf(info2.vendor);
                plugin->classVersion = textOf(info2.version);
                plugin->classSubCategories = textOf(info2.subCategories);
            }
        }
    }
    if (factory2 != nullptr)
        factory2->release();
    if (!found)
    {
        error = file + ": the factory has no audio effect class";
        return nullptr;
    }
    if (plugin->classVendor.empty())
    {
        PFactoryInfo info{};
        if (plugin->factory->getFactoryInfo(&info) == kResultOk)
            plugin->classVendor = textOf(info.vendor);
    }

    void* object = nullptr;
    if (plugin->factory->createInstance(plugin->cid, IComponent::iid.bytes, &object) != kResultOk ||
        object == nullptr)
    {
        error = file + ": the factory created no component";
        return nullptr;
    }
    plugin->comp = static_cast<IComponent*>(object);
    if (plugin->comp->initialize(&plugin->hostObjects->application) != kResultOk)
    {
        plugin->comp->release();
        plugin->comp = nullptr;
        error = file + ": the component refused to initialise";
        return nullptr;
    }
    if (plugin->comp->queryInterface(IAudioProcessor::iid.bytes, &object) != kResultOk || object == nullptr)
    {
        error = file + ": the component is no audio processor";
        return nullptr;
    }
    plugin->audio = static_cast<IAudioProcessor*>(object);

    // The controller: the component itself, or a class of its own.
    if (plugin->comp->queryInterface(IEditController::iid.bytes, &object) == kResultOk && object != nullptr)
        plugin->control = static_cast<IEditController*>(object);
    else
    {
        TUID controllerId{};
        if (plugin->comp->getControllerClassId(controllerId) == kResultOk &&
            plugin->factory->createInstance(controllerId, IEditController::iid.bytes, &object) == kResultOk &&
            object != nullptr)
        {
            plugin->control = static_cast<IEditController*>(object);
            plugin->separateController = true;
            if (plugin->control->initialize(&plugin->hostObjects->application) != kResultOk)
            {
                error = file + ": the edit controller refused to initialise";
                return nullptr;
            }
        }
    }
    if (plugin->control != nullptr)
    {
        plugin->control->setComponentHandler(&plugin->hostObjects->handler);
        if (plugin->separateController)
        {
            MemoryStream state;
            if (plugin->comp->getState(&state) == kResultOk)
            {
                state.position = 0;
                plugin->control->setComponentState(&state);
            }
        }
    }
    for (BusDirection dir : {kInput, kOutput})
        plugin->comp->activateBus(kAudio, dir, 0, 1);
    return plugin;
}

Vst3Plugin::~Vst3Plugin()
{
    closeEditor();
    if (active)
        suspend();
    if (control != nullptr)
    {
        control->setComponentHandler(nullptr);
        if (separateController)
            control->terminate();
        control->release();
    }
    if (audio != nullptr)
        audio->release();
    if (comp != nullptr)
    {
        comp->terminate();
        comp->release();
    }
    if (module)
    {
#if defined(_WIN32)
        if (auto exitDll = reinterpret_cast<bool (*)()>(module->symbol("ExitDll")))
            exitDll();
#else
        if (auto exitModule = reinterpret_cast<bool (*)()>(module->symbol("ModuleExit")))
            exitModule();
#endif
    }
}

void Vst3Plugin::setSampleRate(float rate)
{
    if (rate > 0.0f && rate < 1.0e7f && rate != host.sampleRate)
    {
        host.sampleRate = rate;
        if (active)
            setUp(setUpSampleSize);
    }
}

void Vst3Plugin::setBlockSize(int frames)
{
    if (frames > 0 && frames != host.blockSize)
    {
        host.blockSize = frames;
        if (active)
            setUp(setUpSampleSize);
    }
}

void Vst3Plugin::setUp(int32_t sampleSize)
{
    if (active)
    {
        audio->setProcessing(0);
        comp->setActive(0);
        active = false;
    }
    ProcessSetup setup{kRealtime, sampleSize, host.blockSize, host.sampleRate};
    audio->setupProcessing(setup);
    setUpSampleSize = sampleSize;
    comp->setActive(1);
    audio->setProcessing(1);
    active = true;
}

void Vst3Plugin::resume()
{
    if (!active)
        setUp(setUpSampleSize < 0 ? kSample32 : setUpSampleSize);
}

void Vst3Plugin::suspend()
{
    if (!active)
        return;
    audio->setProcessing(0);
    comp->setActive(0);
    active = false;
}

bool Vst3Plugin::setBusArrangement(SpeakerArrangement input, SpeakerArrangement output)
{
    const bool wasActive = active;
    suspend();
    const bool ok = audio->setBusArrangements(&input, 1, &output, 1) == kResultTrue;
    if (ok)
    {
        inputArrangement = input;
        outputArrangement = output;
    }
    if (wasActive)
        resume();
    return ok;
}

int Vst3Plugin::numInputs() const
{
    BusInfo bus{};
    return comp->getBusCount(kAudio, kInput) > 0 && comp->getBusInfo(kAudio, kInput, 0, bus) == kResultOk
               ? bus.channelCount
               : 0;
}

int Vst3Plugin::numOutputs() const
{
    BusInfo bus{};
    return comp->getBusCount(kAudio, kOutput) > 0 && comp->getBusInfo(kAudio, kOutput, 0, bus) == kResultOk
               ? bus.channelCount
               : 0;
}

namespace
{
template <typename T> void setChannels(AudioBusBuffers& bus, T** channels);
template <> void setChannels<float>(AudioBusBuffers& bus, float** channels)
{
    bus.channelBuffers32 = channels;
}
template <> void setChannels<double>(AudioBusBuffers& bus, double** channels)
{
    bus.channelBuffers64 = channels;
}
} // namespace

template <typename T>
bool Vst3Plugin::run(T* const* inputs, T* const* outputs, int frames, int32_t sampleSize)
{
    if (frames < 0 || inputs == nullptr || outputs == nullptr)
        return false;
    if (audio->canProcessSampleSize(sampleSize) != kResultTrue)
        return false;
    if (!active || setUpSampleSize != sampleSize)
        setUp(sampleSize);
    const int inChannels = inputArrangement == kArrMono ? 1 : 2;
    const int outChannels = outputArrangement == kArrMono ? 1 : 2;
    int done = 0;
    do
    {
        const int n = std::min(frames - done, host.blockSize);
        T* in[2] = {inputs[0] + done, inChannels > 1 ? inputs[1] + done : nullptr};
        T* out[2] = {outputs[0] + done, outChannels > 1 ? outputs[1] + done : nullptr};
        AudioBusBuffers inBus{}, outBus{};
        inBus.numChannels = inChannels;
        outBus.numChannels = outChannels;
        setChannels<T>(inBus, in);
        setChannels<T>(outBus, out);

        // This block's changes: those queued at offsets within it; later
        // ones move on to the next block.
        Changes& now = hostObjects->current;
        Changes& later = hostObjects->pending;
        now.clear();
        for (int32 q = 0; q < later.used; ++q)
        {
            ValueQueue& queue = *later.queues[q];
            std::vector<std::pair<int32, ParamValue>> keep;
            for (const auto& p : queue.points)
                if (p.first < n || n == 0)
                    now.add(queue.id, p.first, p.second);
                else
                    keep.emplace_back(p.first - n, p.second);
            queue.points.swap(keep);
        }
        later.used = static_cast<int32>(
            std::remove_if(later.queues.begin(), later.queues.begin() + later.used,
                           [](const std::unique_ptr<ValueQueue>& q) { return q->points.empty(); }) -
            later.queues.begin());

        // Input channels that are all zero are flagged silent.
        for (int c = 0; c < inChannels; ++c)
            if (std::all_of(in[c], in[c] + n, [](T x) { return x == T(0); }))
                inBus.silenceFlags |= uint64_t(1) << c;

        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = sampleSize;
        data.numSamples = n;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = &now;
        Changes& back = hostObjects->output;
        back.clear();
        data.outputParameterChanges = &back;
        if (audio->process(data) != kResultOk)
            return false;
        silence = outBus.silenceFlags;
        // The processor's own changes reach the controller (on the host's
        // interface thread, which is this one here).
        for (int32 q = 0; q < back.used && passBack && control != nullptr; ++q)
            if (!back.queues[q]->points.empty())
                control->setParamNormalized(back.queues[q]->id, back.queues[q]->points.back().second);
        done += n;
    } while (done < frames);
    return true;
}

bool Vst3Plugin::process(float* const* inputs, float* const* outputs, int frames)
{
    return run<float>(inputs, outputs, frames, kSample32);
}

bool Vst3Plugin::processDouble(double* const* inputs, double* const* outputs, int frames)
{
    return run<double>(inputs, outputs, frames, kSample64);
}

float Vst3Plugin::getParameter(int index) const
{
    return control != nullptr ? static_cast<float>(control->getParamNormalized(static_cast<ParamID>(index)))
                              : 0.0f;
}

void Vst3Plugin::setParameter(int index, float value)
{
    setParameterAt(index, value, 0);
}

void Vst3Plugin::setParameterAt(int index, double value, int offset)
{
    if (control != nullptr)
        control->setParamNormalized(static_cast<ParamID>(index), value);
    automate(index, value, offset);
}

void Vst3Plugin::automate(int index, double value, int offset)
{
    hostObjects->pending.add(static_cast<ParamID>(index), std::max(offset, 0), value);
}

int Vst3Plugin::numParams() const
{
    return control != nullptr ? control->getParameterCount() : 0;
}

Vst3Plugin::Parameter Vst3Plugin::parameter(int index) const
{
    Parameter p;
    vst3::ParameterInfo info{};
    if (control == nullptr || control->getParameterInfo(index, info) != kResultOk)
        return p;
    p.id = info.id;
    p.title = utf8Of(info.title, 128);
    p.shortTitle = utf8Of(info.shortTitle, 128);
    p.units = utf8Of(info.units, 128);
    p.stepCount = info.stepCount;
    p.defaultValue = info.defaultNormalizedValue;
    p.flags = info.flags;
    return p;
}

std::string Vst3Plugin::parameterText(uint32_t id, double value) const
{
    String128 text{};
    if (control == nullptr || control->getParamStringByValue(id, value, text) != kResultOk)
        return {};
    return utf8Of(text, 128);
}

bool Vst3Plugin::parameterValue(uint32_t id, const std::string& text, double& value) const
{
    if (control == nullptr)
        return false;
    std::vector<char16> wide(text.begin(), text.end());
    wide.push_back(0);
    return control->getParamValueByString(id, wide.data(), value) == kResultOk;
}

double Vst3Plugin::toPlain(uint32_t id, double value) const
{
    return control != nullptr ? control->normalizedParamToPlain(id, value) : 0.0;
}

int Vst3Plugin::latencySamples() const
{
    return static_cast<int>(audio->getLatencySamples());
}

int Vst3Plugin::tailSamples() const
{
    return static_cast<int>(audio->getTailSamples());
}

std::vector<uint8_t> Vst3Plugin::saveState(size_t chunkSize)
{
    MemoryStream stream;
    stream.chunk = chunkSize;
    if (comp->getState(&stream) != kResultOk)
        return {};
    return stream.bytes;
}

bool Vst3Plugin::loadState(const std::vector<uint8_t>& bytes, size_t chunkSize)
{
    MemoryStream stream;
    stream.bytes = bytes;
    stream.chunk = chunkSize;
    if (comp->setState(&stream) != kResultOk)
        return false;
    if (control != nullptr)
    {
        stream.position = 0;
        return control->setComponentState(&stream) == kResultOk;
    }
    return true;
}

std::string Vst3Plugin::classId() const
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (char c : cid)
    {
        const auto b = static_cast<unsigned char>(c);
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

bool Vst3Plugin::openEditor(void* parent)
{
    if (view != nullptr || control == nullptr || parent == nullptr)
        return false;
    view = control->createView(kEditorViewType);
    if (view == nullptr)
        return false;
#if defined(_WIN32)
    const FIDString type = kPlatformTypeHWND;
#else
    const FIDString type = kPlatformTypeX11EmbedWindowID;
#endif
    view->setFrame(&hostObjects->frame);
    if (view->isPlatformTypeSupported(type) != kResultTrue || view->attached(parent, type) != kResultOk)
    {
        view->setFrame(nullptr);
        view->release();
        view = nullptr;
        return false;
    }
    return true;
}

void Vst3Plugin::closeEditor()
{
    if (view == nullptr)
        return;
    view->removed();
    view->setFrame(nullptr);
    view->release();
    view = nullptr;
}

void Vst3Plugin::idleEditor()
{
    hostObjects->frame.turn();
}

int Vst3Plugin::timersRegistered() const
{
    return static_cast<int>(hostObjects->frame.timers.size());
}

int Vst3Plugin::descriptorsWatched() const
{
    return static_cast<int>(hostObjects->frame.watches.size());
}

bool Vst3Plugin::editorRect(int& width, int& height)
{
    if (view == nullptr)
        return false;
    ViewRect r{};
    if (view->getSize(&r) != kResultOk)
        return false;
    width = r.right - r.left;
    height = r.bottom - r.top;
    return true;
}

bool Vst3Plugin::setEditorContentScale(float factor)
{
    if (view == nullptr)
        return false;
    void* found = nullptr;
    if (view->queryInterface(IPlugViewContentScaleSupport::iid.bytes, &found) != kResultOk || found == nullptr)
        return false;
    auto* scaling = static_cast<IPlugViewContentScaleSupport*>(found);
    const bool taken = scaling->setContentScaleFactor(factor) == kResultTrue;
    scaling->release();
    return taken;
}

bool Vst3Plugin::editorCanResize()
{
    return view != nullptr && view->canResize() == kResultTrue;
}

bool Vst3Plugin::checkEditorSize(int& width, int& height)
{
    if (view == nullptr)
        return false;
    ViewRect r{0, 0, width, height};
    if (view->checkSizeConstraint(&r) != kResultOk)
        return false;
    width = r.right - r.left;
    height = r.bottom - r.top;
    return true;
}

bool Vst3Plugin::setEditorSize(int width, int height)
{
    ViewRect r{0, 0, width, height};
    return view != nullptr && view->onSize(&r) == kResultOk;
}

std::vector<std::pair<int, int>> Vst3Plugin::resizeRequests() const
{
    return hostObjects->frame.resized;
}

std::vector<Vst3Plugin::Edit> Vst3Plugin::edits() const
{
    std::lock_guard<std::mutex> guard(recordLock);
    return editRecord;
}

std::vector<int32_t> Vst3Plugin::restarts() const
{
    std::lock_guard<std::mutex> guard(recordLock);
    return restartRecord;
}

void Vst3Plugin::clearRecords()
{
    std::lock_guard<std::mutex> guard(recordLock);
    editRecord.clear();
    restartRecord.clear();
}

std::string Vst3Plugin::parameterDisplay(int index) const
{
    return parameterText(parameter(index).id, getParameter(index));
}

int Vst3Plugin::findParameter(const std::string& title) const
{
    for (int i = 0; i < numParams(); ++i)
        if (parameter(i).title == title)
            return i;
    return -1;
}

bool Vst3Plugin::canReplacing() const
{
    return audio->canProcessSampleSize(kSample32) == kResultTrue;
}

bool Vst3Plugin::isVst3Path(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\'))
        p.pop_back();
    return p.size() > 5 && p.compare(p.size() - 5, 5, ".vst3") == 0;
}

namespace
{
uint64_t readLE(const std::vector<uint8_t>& b, size_t at, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | b[at + static_cast<size_t>(i)];
    return v;
}
} // namespace

bool Vst3Plugin::loadPresetFile(const std::string& path, std::string& error)
{
    std::vector<uint8_t> file;
    if (FILE* f = std::fopen(path.c_str(), "rb"))
    {
        uint8_t buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            file.insert(file.end(), buffer, buffer + n);
        std::fclose(f);
    }
    constexpr size_t headerSize = 48;
    if (file.size() < headerSize || std::memcmp(file.data(), "VST3", 4) != 0 || readLE(file, 4, 4) < 1)
    {
        error = path + ": no VST3 preset header";
        return false;
    }
    // The class ID as VST3 prints it: the four words of the ID in hex. On
    // Windows the first two words lie in the bytes in the GUID layout.
    std::string id = classId();
#if defined(_WIN32)
    id = id.substr(6, 2) + id.substr(4, 2) + id.substr(2, 2) + id.substr(0, 2) + id.substr(10, 2) +
         id.substr(8, 2) + id.substr(14, 2) + id.substr(12, 2) + id.substr(16);
#endif
    if (std::string(file.begin() + 8, file.begin() + 40) != id)
    {
        error = path + ": written for another class";
        return false;
    }
    const uint64_t list = readLE(file, 40, 8);
    if (list < headerSize || list + 8 > file.size() || std::memcmp(file.data() + list, "List", 4) != 0)
    {
        error = path + ": no chunk list";
        return false;
    }
    const uint64_t count = readLE(file, list + 4, 4);
    std::vector<uint8_t> component, controller;
    bool hasComponent = false;
    for (uint64_t k = 0; k < count; ++k)
    {
        const uint64_t entry = list + 8 + 20 * k;
        if (entry + 20 > file.size())
        {
            error = path + ": chunk list cut short";
            return false;
        }
        const uint64_t offset = readLE(file, entry + 4, 8), size = readLE(file, entry + 12, 8);
        if (offset > file.size() || size > file.size() - offset)
        {
            error = path + ": a chunk lies outside the file";
            return false;
        }
        const std::vector<uint8_t> bytes(file.begin() + offset, file.begin() + offset + size);
        if (std::memcmp(file.data() + entry, "Comp", 4) == 0)
        {
            component = bytes;
            hasComponent = true;
        }
        else if (std::memcmp(file.data() + entry, "Cont", 4) == 0)
            controller = bytes;
    }
    if (!hasComponent || !loadState(component))
    {
        error = path + (hasComponent ? ": the component refused its state" : ": no component state");
        return false;
    }
    if (!controller.empty() && separateController)
    {
        MemoryStream stream;
        stream.bytes = controller;
        if (control->setState(&stream) != kResultOk)
        {
            error = path + ": the controller refused its state";
            return false;
        }
    }
    return true;
}
