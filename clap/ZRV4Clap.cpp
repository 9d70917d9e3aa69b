// The CLAP plug-in: clap_entry, its factory with the one plug-in, and the
// instance around the effect core. Host calls check the instance pointer and
// forward to ZRV4Clap; parameter events reach the core at their frame offsets
// by splitting the block there; the panel's edits go back to the host as
// output events from the next process or flush.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "clap/ClapParameters.h"
#include "clap/ClapPresets.h"
#include "editor/CabinetListHost.h"
#include "interfaces/ClapInterface.h"
#include "shell/FactoryPresets.h"
#include "shell/StateChunk.h"
#include "shell/ZRV4Effect.h"

#if ZRV4_WITH_EDITOR
#include "clap/ClapEditor.h"
#endif

namespace
{

constexpr const char* pluginId = ClapPresets::pluginId;

const char* const features[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_DISTORTION,
                                CLAP_PLUGIN_FEATURE_MONO, CLAP_PLUGIN_FEATURE_STEREO, nullptr};

const clap_plugin_descriptor descriptor = {
    clapVersion,
    pluginId,
    "ZRV4",
    "Tolvane Amps",
    "",
    "",
    "",
    ZRV4_VERSION,
    "Three-channel guitar tube preamplifier",
    features,
};

// Port configurations: stereo in, or mono in; the output is stereo in both.
enum : clap_id
{
    stereoConfig = 0,
    monoInputConfig = 1,
};

// A parameter change or gesture the panel made, on its way to the host.
struct Edit
{
    uint16_t type; // CLAP_EVENT_PARAM_VALUE or a gesture
    int32_t index;
    float value;
};

// Single producer (the panel, on the main thread), single consumer (process
// or flush, which never run at once): a fixed ring without locks.
class EditQueue
{
  public:
    bool push(const Edit& e)
    {
        const uint32_t w = writeAt.load(std::memory_order_relaxed);
        if (w - readAt.load(std::memory_order_acquire) >= capacity)
            return false;
        slots[w % capacity] = e;
        writeAt.store(w + 1, std::memory_order_release);
        return true;
    }
    bool pop(Edit& e)
    {
        const uint32_t r = readAt.load(std::memory_order_relaxed);
        if (r == writeAt.load(std::memory_order_acquire))
            return false;
        e = slots[r % capacity];
        readAt.store(r + 1, std::memory_order_release);
        return true;
    }

  private:
    static constexpr uint32_t capacity = 256;
    Edit slots[capacity];
    std::atomic<uint32_t> writeAt{0};
    std::atomic<uint32_t> readAt{0};
};

class ZRV4Clap
{
  public:
    explicit ZRV4Clap(const clap_host* host) : host(host)
    {
        plugin.desc = &descriptor;
        plugin.plugin_data = this;
        plugin.init = [](const clap_plugin* p) { return self(p) != nullptr && self(p)->init(); };
        plugin.destroy = [](const clap_plugin* p) { delete self(p); };
        plugin.activate = [](const clap_plugin* p, double rate, uint32_t minFrames, uint32_t maxFrames)
        { return self(p) != nullptr && self(p)->activate(rate, minFrames, maxFrames); };
        plugin.deactivate = [](const clap_plugin* p)
        {
            if (ZRV4Clap* s = self(p))
                s->deactivate();
        };
        plugin.start_processing = [](const clap_plugin* p) { return self(p) != nullptr && self(p)->active; };
        plugin.stop_processing = [](const clap_plugin*) {};
        plugin.reset = [](const clap_plugin*) {};
        plugin.process = [](const clap_plugin* p, const clap_process* process)
        {
            ZRV4Clap* s = self(p);
            return s != nullptr ? s->process(process) : CLAP_PROCESS_ERROR;
        };
        plugin.get_extension = [](const clap_plugin* p, const char* id)
        { return self(p) != nullptr ? extension(id) : nullptr; };
        plugin.on_main_thread = [](const clap_plugin*) {};
    }

    const clap_plugin* clapPlugin() const { return &plugin; }

  private:
    static ZRV4Clap* self(const clap_plugin* p)
    {
        return p != nullptr ? static_cast<ZRV4Clap*>(p->plugin_data) : nullptr;
    }

    template <typename T> const T* hostExtension(const char* id) const
    {
        return host->get_extension != nullptr ? static_cast<const T*>(host->get_extension(host, id))
                                              : nullptr;
    }

    bool init()
    {
        // The host's extensions may be asked for from init on.
        hostParams = hostExtension<clap_host_params>(CLAP_EXT_PARAMS);
        hostLatency = hostExtension<clap_host_latency>(CLAP_EXT_LATENCY);
        hostState = hostExtension<clap_host_state>(CLAP_EXT_STATE);
        threadCheck = hostExtension<clap_host_thread_check>(CLAP_EXT_THREAD_CHECK);
        hostPresetLoad = hostExtension<clap_host_preset_load>(CLAP_EXT_PRESET_LOAD);
        if (hostPresetLoad == nullptr)
            hostPresetLoad = hostExtension<clap_host_preset_load>(CLAP_EXT_PRESET_LOAD_COMPAT);
#if ZRV4_WITH_EDITOR
        editor.reset(new (std::nothrow) ClapEditor(panelLink, host));
#endif
        return true;
    }

    // A call the interface confines to the main thread, made from another one
    // by a host that can tell.
    bool offMainThread() const
    {
        return threadCheck != nullptr && threadCheck->is_main_thread != nullptr &&
               !threadCheck->is_main_thread(host);
    }

    bool activate(double rate, uint32_t /*minFrames*/, uint32_t /*maxFrames*/)
    {
        if (active || offMainThread() || !core.setSampleRate(rate))
            return false;
        // The factor and rate set while inactive are applied now, not in the
        // first block; the latency they give holds until deactivation.
        core.resume();
        const uint32_t latency = static_cast<uint32_t>(core.latencySamples());
        restartRequested.store(false);
        active = true;
        if (latency != reportedLatency.exchange(latency) && hostLatency != nullptr)
            hostLatency->changed(host);
        return true;
    }

    void deactivate()
    {
        if (!offMainThread())
            active = false;
    }

    // After a factor change while active: the delay may only change across a
    // restart, which the host is asked for once.
    void checkLatency()
    {
        if (active &&
            ZRV4Effect::latencyFor(core.requestedFactor()) != static_cast<int32_t>(reportedLatency.load()) &&
            !restartRequested.exchange(true) && host->request_restart != nullptr)
            host->request_restart(host);
    }

    void setFromHost(int32_t index, double value)
    {
        if (!ParameterTable::isValid(index))
            return;
        // A non-finite value goes to the core as it is, which ignores it.
        core.setParameter(index, std::isfinite(value) ? ClapParameters::toNormalised(index, value)
                                                      : static_cast<float>(value));
    }

    void applyEvent(const clap_event_header* e)
    {
        if (e == nullptr || e->space_id != CLAP_CORE_EVENT_SPACE_ID || e->type != CLAP_EVENT_PARAM_VALUE ||
            e->size < sizeof(clap_event_param_value))
            return;
        const auto* change = reinterpret_cast<const clap_event_param_value*>(e);
        if (change->param_id < static_cast<clap_id>(kNumParameters))
            setFromHost(static_cast<int32_t>(change->param_id), change->value);
    }

    // The panel's edits, in order, to the host's output list.
    void sendEdits(const clap_output_events* out)
    {
        Edit edit;
        while (edits.pop(edit))
        {
            if (out == nullptr || out->try_push == nullptr)
                continue;
            if (edit.type == CLAP_EVENT_PARAM_VALUE)
            {
                clap_event_param_value e{};
                e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
                e.param_id = static_cast<clap_id>(edit.index);
                e.note_id = -1;
                e.port_index = e.channel = e.key = -1;
                e.value = ClapParameters::fromNormalised(edit.index, edit.value);
                out->try_push(out, &e.header);
            }
            else
            {
                clap_event_param_gesture e{};
                e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, edit.type, 0};
                e.param_id = static_cast<clap_id>(edit.index);
                out->try_push(out, &e.header);
            }
        }
    }

    template <typename T> static bool allZero(const T* x, uint32_t frames)
    {
        for (uint32_t i = 0; i < frames; ++i)
            if (x[i] != T(0))
                return false;
        return true;
    }

    template <typename T>
    void run(T* const* in, uint32_t inChannels, T* const* out, uint32_t from, uint32_t to)
    {
        if (to <= from)
            return;
        const T* in0 = in[0] + from;
        const T* in1 = (inChannels > 1 ? in[1] : in[0]) + from;
        core.process(in0, in1, out[0] + from, out[1] + from, static_cast<int32_t>(to - from));
    }

    clap_process_status process(const clap_process* p)
    {
        if (p == nullptr || !active)
            return CLAP_PROCESS_ERROR;
        const clap_input_events* events = p->in_events;
        const uint32_t count = events != nullptr && events->size != nullptr ? events->size(events) : 0;

        const clap_audio_buffer* input = p->audio_inputs_count > 0 ? p->audio_inputs : nullptr;
        const clap_audio_buffer* output = p->audio_outputs_count > 0 ? p->audio_outputs : nullptr;
        const bool use32 = input != nullptr && output != nullptr && input->data32 != nullptr &&
                           output->data32 != nullptr && input->channel_count >= 1 &&
                           output->channel_count >= 2;
        const bool use64 = !use32 && input != nullptr && output != nullptr && input->data64 != nullptr &&
                           output->data64 != nullptr && input->channel_count >= 1 &&
                           output->channel_count >= 2;
        const uint32_t frames = (use32 || use64) && p->frames_count <= (1u << 30) ? p->frames_count : 0;

        // Each change applies from its frame on: the block is processed in
        // parts, and the core takes what is pending at the start of each.
        uint32_t done = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            const clap_event_header* e = events->get(events, i);
            if (e == nullptr)
                continue;
            const uint32_t at = e->time < frames ? e->time : frames;
            if (at > done)
            {
                if (use32)
                    run(input->data32, input->channel_count, output->data32, done, at);
                else
                    run(input->data64, input->channel_count, output->data64, done, at);
                done = at;
            }
            applyEvent(e);
        }
        if (use32)
            run(input->data32, input->channel_count, output->data32, done, frames);
        else if (use64)
            run(input->data64, input->channel_count, output->data64, done, frames);
        else
            core.process(static_cast<const float*>(nullptr), nullptr, nullptr, nullptr, 0);
        // The factor the block ended with decides whether the delay changes.
        checkLatency();
        sendEdits(p->out_events);
        // A channel is marked constant only when all of it is exactly zero
        // (pass-through after the delayed input and the fades have played out).
        if (p->audio_outputs_count > 0 && p->audio_outputs != nullptr)
        {
            uint64_t constant = 0;
            for (uint32_t c = 0; c < 2 && frames > 0; ++c)
                if (use32 ? allZero(output->data32[c], frames) : allZero(output->data64[c], frames))
                    constant |= uint64_t(1) << c;
            p->audio_outputs[0].constant_mask = constant;
        }
        return CLAP_PROCESS_CONTINUE;
    }

    void flush(const clap_input_events* in, const clap_output_events* out)
    {
        const uint32_t count = in != nullptr && in->size != nullptr ? in->size(in) : 0;
        for (uint32_t i = 0; i < count; ++i)
            applyEvent(in->get(in, i));
        checkLatency();
        sendEdits(out);
    }

  public:
    // The panel's side: values from the core, edits to the core at once and
    // to the host with the next process or flush.
    float parameter(int32_t index) const
    {
        return core.getParameter(index);
    }
    void edit(uint16_t type, int32_t index, float value)
    {
        if (!ParameterTable::isValid(index))
            return;
        if (type == CLAP_EVENT_PARAM_VALUE)
        {
            core.setParameter(index, value);
            if (index == kOversampling)
                checkLatency();
        }
        edits.push({type, index, core.getParameter(index)});
        // Out of processing the host flushes on request.
        if (hostParams != nullptr && hostParams->request_flush != nullptr)
            hostParams->request_flush(host);
        // A finished edit is a change the project has to save.
        if (type == CLAP_EVENT_PARAM_GESTURE_END && hostState != nullptr && hostState->mark_dirty != nullptr)
            hostState->mark_dirty(host);
    }

  private:
    // ---- Extensions

    static const void* extension(const char* id);

    static const clap_plugin_params paramsExtension;
    static const clap_plugin_audio_ports audioPortsExtension;
    static const clap_plugin_audio_ports_config portsConfigExtension;
    static const clap_plugin_latency latencyExtension;
    static const clap_plugin_state stateExtension;
    static const clap_plugin_render renderExtension;

    static bool paramInfo(const clap_plugin* p, uint32_t index, clap_param_info* info);
    static bool paramValue(const clap_plugin* p, clap_id id, double* value);
    static bool valueToText(const clap_plugin* p, clap_id id, double value, char* text, uint32_t size);
    static bool textToValue(const clap_plugin* p, clap_id id, const char* text, double* value);
    static bool portInfo(const clap_plugin* p, uint32_t index, bool isInput, clap_audio_port_info* info);
    static bool configInfo(const clap_plugin* p, uint32_t index, clap_audio_ports_config* config);
    static bool selectConfig(const clap_plugin* p, clap_id id);
    static bool saveState(const clap_plugin* p, const clap_ostream* stream);
    static bool loadState(const clap_plugin* p, const clap_istream* stream);
    static const clap_plugin_preset_load presetLoadExtension;
    bool loadPreset(uint32_t kind, const char* location, const char* key);

    clap_plugin plugin{};
    const clap_host* host;
    const clap_host_params* hostParams = nullptr;
    const clap_host_latency* hostLatency = nullptr;
    const clap_host_state* hostState = nullptr;
    const clap_host_thread_check* threadCheck = nullptr;
    const clap_host_preset_load* hostPresetLoad = nullptr;

    ZRV4Effect core;
    EditQueue edits;
    bool active = false;
    bool monoInput = false;
    std::atomic<uint32_t> reportedLatency{static_cast<uint32_t>(ZRV4Effect::latencyFor(4))};
    std::atomic<bool> restartRequested{false};

    // The panel's link: values from the core, edits to the core and the host.
    struct PanelLink : CabinetListHost
    {
        explicit PanelLink(ZRV4Clap& owner) : CabinetListHost(owner.core), owner(owner) {}
        float getParameter(int32_t index) override { return owner.parameter(index); }
        void beginEdit(int32_t index) override { owner.edit(CLAP_EVENT_PARAM_GESTURE_BEGIN, index, 0.0f); }
        void performEdit(int32_t index, float value) override
        {
            owner.edit(CLAP_EVENT_PARAM_VALUE, index, value);
        }
        void endEdit(int32_t index) override { owner.edit(CLAP_EVENT_PARAM_GESTURE_END, index, 0.0f); }
        ZRV4Clap& owner;
    } panelLink{*this};

#if ZRV4_WITH_EDITOR
    static ClapEditor* editorOf(const clap_plugin* p)
    {
        ZRV4Clap* s = self(p);
        return s != nullptr && !s->offMainThread() ? s->editor.get() : nullptr;
    }
    static const clap_plugin_gui guiExtension;
    static const clap_plugin_timer_support timerExtension;
    static const clap_plugin_posix_fd_support fdExtension;
    std::unique_ptr<ClapEditor> editor;
#endif
};

#if ZRV4_WITH_EDITOR
const clap_plugin_gui ZRV4Clap::guiExtension = {
    [](const clap_plugin* p, const char* api, bool floating)
    { return editorOf(p) != nullptr && ClapEditor::isApiSupported(api, floating); },
    [](const clap_plugin* p, const char** api, bool* floating)
    {
        if (editorOf(p) == nullptr || api == nullptr || floating == nullptr)
            return false;
        *api = ClapEditor::api;
        *floating = false;
        return true;
    },
    [](const clap_plugin* p, const char* api, bool floating)
    {
        ClapEditor* e = editorOf(p);
        return e != nullptr && e->create(api, floating);
    },
    [](const clap_plugin* p)
    {
        if (ClapEditor* e = editorOf(p))
            e->destroy();
    },
    [](const clap_plugin* p, double scale)
    {
        ClapEditor* e = editorOf(p);
        return e != nullptr && e->setScale(scale);
    },
    [](const clap_plugin* p, uint32_t* width, uint32_t* height)
    {
        ClapEditor* e = editorOf(p);
        return e != nullptr && e->getSize(width, height);
    },
    [](const clap_plugin* p) { return editorOf(p) != nullptr; },
    [](const clap_plugin* p, clap_gui_resize_hints* hints)
    {
        ClapEditor* e = editorOf(p);
        return e != nullptr && e->resizeHints(hints);
    },
    [](const clap_plugin* p, uint32_t* width, uint32_t* height)
    {
        ClapEditor* e = editorOf(p);
        return e != nullptr && e->adjustSize(width, height);
    },
    [](const clap_plugin* p, uint32_t width, uint32_t height)
    {
        ClapEditor* e = editorOf(p);
        return e != nullptr && e->setSize(width, height);
    },
    [](const clap_plugin* p, const clap_window* window)
    {
        ClapEditor* e = editorOf(p);
        return e != nullptr && e->setParent(window);
    },
    [](const clap_plugin*, const clap_window*) { return false; },
    [](const clap_plugin*, const char*) {},
    [](const clap_plugin* p)
    {
        ClapEditor* e = editorOf(p);
        return e != nullptr && e->isCreated();
    },
    [](const clap_plugin* p)
    {
        ClapEditor* e = editorOf(p);
        return e != nullptr && e->isCreated();
    },
};

const clap_plugin_timer_support ZRV4Clap::timerExtension = {
    [](const clap_plugin* p, clap_id id)
    {
        ClapEditor* e = editorOf(p);
        if (e != nullptr && e->ownsTimer(id))
            e->idle();
    },
};

const clap_plugin_posix_fd_support ZRV4Clap::fdExtension = {
    [](const clap_plugin* p, int fd, uint32_t)
    {
        ClapEditor* e = editorOf(p);
        if (e != nullptr && e->ownsFd(fd))
            e->idle();
    },
};
#endif

const clap_plugin_params ZRV4Clap::paramsExtension = {
    [](const clap_plugin*) { return static_cast<uint32_t>(kNumParameters); },
    paramInfo,
    paramValue,
    valueToText,
    textToValue,
    [](const clap_plugin* p, const clap_input_events* in, const clap_output_events* out)
    {
        if (ZRV4Clap* s = self(p))
            s->flush(in, out);
    },
};

bool ZRV4Clap::paramInfo(const clap_plugin* p, uint32_t index, clap_param_info* info)
{
    if (self(p) == nullptr || info == nullptr || index >= static_cast<uint32_t>(kNumParameters))
        return false;
    const int32_t i = static_cast<int32_t>(index);
    const ParameterInfo& entry = ParameterTable::info(i);
    std::memset(info, 0, sizeof *info);
    info->id = index;
    const int steps = ClapParameters::stepCount(i);
    if (steps > 0)
        info->flags |= CLAP_PARAM_IS_STEPPED;
    if (entry.kind == ParameterKind::channel || entry.kind == ParameterKind::pluginMode ||
        entry.kind == ParameterKind::oversampling || entry.kind == ParameterKind::panelView ||
        entry.kind == ParameterKind::cabinet)
        info->flags |= CLAP_PARAM_IS_ENUM;
    if (i == kBypass)
        info->flags |= CLAP_PARAM_IS_BYPASS;
    if (entry.automatable)
        info->flags |= CLAP_PARAM_IS_AUTOMATABLE;
    std::snprintf(info->name, sizeof info->name, "%s", entry.name);
    std::snprintf(info->module, sizeof info->module, "%s",
                  entry.group == ParameterGroup::global ? "" : ParameterTable::groupName(entry.group));
    info->min_value = 0.0;
    info->max_value = steps > 0 ? steps : 1.0;
    info->default_value = ClapParameters::fromNormalised(i, entry.defaultValue);
    return true;
}

bool ZRV4Clap::paramValue(const clap_plugin* p, clap_id id, double* value)
{
    ZRV4Clap* s = self(p);
    if (s == nullptr || value == nullptr || id >= static_cast<clap_id>(kNumParameters))
        return false;
    const int32_t i = static_cast<int32_t>(id);
    *value = ClapParameters::fromNormalised(i, s->core.getParameter(i));
    return true;
}

bool ZRV4Clap::valueToText(const clap_plugin* p, clap_id id, double value, char* text, uint32_t size)
{
    if (self(p) == nullptr || text == nullptr || size == 0 || id >= static_cast<clap_id>(kNumParameters))
        return false;
    ClapParameters::format(static_cast<int32_t>(id), value, text, size);
    return true;
}

bool ZRV4Clap::textToValue(const clap_plugin* p, clap_id id, const char* text, double* value)
{
    if (self(p) == nullptr || value == nullptr || id >= static_cast<clap_id>(kNumParameters))
        return false;
    return ClapParameters::parse(static_cast<int32_t>(id), text, *value);
}

const clap_plugin_audio_ports ZRV4Clap::audioPortsExtension = {
    [](const clap_plugin* p, bool) { return self(p) != nullptr ? 1u : 0u; },
    portInfo,
};

bool ZRV4Clap::portInfo(const clap_plugin* p, uint32_t index, bool isInput, clap_audio_port_info* info)
{
    ZRV4Clap* s = self(p);
    if (s == nullptr || info == nullptr || index != 0)
        return false;
    std::memset(info, 0, sizeof *info);
    info->id = 0;
    const bool mono = isInput && s->monoInput;
    std::snprintf(info->name, sizeof info->name, "%s", isInput ? "Input" : "Output");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN | CLAP_AUDIO_PORT_SUPPORTS_64BITS;
    info->channel_count = mono ? 1 : 2;
    info->port_type = mono ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    // In place only where both sides have two channels.
    info->in_place_pair = mono || s->monoInput ? CLAP_INVALID_ID : 0;
    return true;
}

const clap_plugin_audio_ports_config ZRV4Clap::portsConfigExtension = {
    [](const clap_plugin* p) { return self(p) != nullptr ? 2u : 0u; },
    configInfo,
    selectConfig,
};

bool ZRV4Clap::configInfo(const clap_plugin* p, uint32_t index, clap_audio_ports_config* config)
{
    if (self(p) == nullptr || config == nullptr || index > 1)
        return false;
    std::memset(config, 0, sizeof *config);
    config->id = index == 0 ? stereoConfig : monoInputConfig;
    std::snprintf(config->name, sizeof config->name, "%s", index == 0 ? "Stereo" : "Mono in, stereo out");
    config->input_port_count = 1;
    config->output_port_count = 1;
    config->has_main_input = true;
    config->main_input_channel_count = index == 0 ? 2 : 1;
    config->main_input_port_type = index == 0 ? CLAP_PORT_STEREO : CLAP_PORT_MONO;
    config->has_main_output = true;
    config->main_output_channel_count = 2;
    config->main_output_port_type = CLAP_PORT_STEREO;
    return true;
}

bool ZRV4Clap::selectConfig(const clap_plugin* p, clap_id id)
{
    ZRV4Clap* s = self(p);
    // Only while inactive, as ports may change only then.
    if (s == nullptr || s->active || s->offMainThread() || (id != stereoConfig && id != monoInputConfig))
        return false;
    s->monoInput = id == monoInputConfig;
    return true;
}

const clap_plugin_latency ZRV4Clap::latencyExtension = {
    [](const clap_plugin* p) -> uint32_t
    {
        ZRV4Clap* s = self(p);
        if (s == nullptr)
            return 0;
        // While inactive: what activation will give; while active: what it gave.
        return s->active ? s->reportedLatency.load()
                         : static_cast<uint32_t>(ZRV4Effect::latencyFor(s->core.requestedFactor()));
    },
};

const clap_plugin_state ZRV4Clap::stateExtension = {saveState, loadState};

bool ZRV4Clap::saveState(const clap_plugin* p, const clap_ostream* stream)
{
    ZRV4Clap* s = self(p);
    if (s == nullptr || stream == nullptr || stream->write == nullptr)
        return false;
    const std::vector<uint8_t> chunk = StateChunk::save(s->core);
    // A stream may take less than asked at a time.
    size_t written = 0;
    while (written < chunk.size())
    {
        const int64_t n = stream->write(stream, chunk.data() + written, chunk.size() - written);
        if (n <= 0)
            return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

bool ZRV4Clap::loadState(const clap_plugin* p, const clap_istream* stream)
{
    ZRV4Clap* s = self(p);
    if (s == nullptr || stream == nullptr || stream->read == nullptr)
        return false;
    // Reads the header, then what it announces; one byte more is asked for,
    // so that a longer stream is seen as foreign.
    std::vector<uint8_t> chunk(StateChunk::headerSize);
    size_t have = 0;
    size_t want = StateChunk::headerSize;
    while (have < want)
    {
        const int64_t n = stream->read(stream, chunk.data() + have, want - have);
        if (n <= 0)
            break;
        have += static_cast<size_t>(n);
        if (have == StateChunk::headerSize && want == StateChunk::headerSize)
        {
            const size_t length = StateChunk::chunkSize(chunk.data());
            if (length < StateChunk::headerSize)
                return false;
            want = length + 1;
            chunk.resize(want);
        }
    }
    if (have != want - 1 || !StateChunk::load(s->core, chunk.data(), have))
        return false;
    s->checkLatency();
    return true;
}

const clap_plugin_preset_load ZRV4Clap::presetLoadExtension = {
    [](const clap_plugin* p, uint32_t kind, const char* location, const char* key)
    { return self(p) != nullptr && self(p)->loadPreset(kind, location, key); },
};

// A factory preset from the discovery factory's list: its channel settings
// reach the core like a host's changes; the host is told to read them back.
bool ZRV4Clap::loadPreset(uint32_t kind, const char* location, const char* key)
{
    const int preset = ClapPresets::presetAt(kind, location, key);
    if (offMainThread() || preset < 0 || !FactoryPresets::apply(preset, core))
    {
        if (hostPresetLoad != nullptr && hostPresetLoad->on_error != nullptr)
            hostPresetLoad->on_error(host, kind, location, key, 0, "ZRV4 has no factory preset of that name");
        return false;
    }
    if (hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan(host, CLAP_PARAM_RESCAN_VALUES);
    if (hostPresetLoad != nullptr && hostPresetLoad->loaded != nullptr)
        hostPresetLoad->loaded(host, kind, location, key);
    if (hostState != nullptr && hostState->mark_dirty != nullptr)
        hostState->mark_dirty(host);
    return true;
}

const clap_plugin_render ZRV4Clap::renderExtension = {
    [](const clap_plugin*) { return false; },
    [](const clap_plugin* p, int32_t mode)
    { return self(p) != nullptr && (mode == CLAP_RENDER_REALTIME || mode == CLAP_RENDER_OFFLINE); },
};

const void* ZRV4Clap::extension(const char* id)
{
    if (id == nullptr)
        return nullptr;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0)
        return &paramsExtension;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0)
        return &audioPortsExtension;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS_CONFIG) == 0)
        return &portsConfigExtension;
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0)
        return &latencyExtension;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0)
        return &stateExtension;
    if (std::strcmp(id, CLAP_EXT_RENDER) == 0)
        return &renderExtension;
    if (std::strcmp(id, CLAP_EXT_PRESET_LOAD) == 0 || std::strcmp(id, CLAP_EXT_PRESET_LOAD_COMPAT) == 0)
        return &presetLoadExtension;
#if ZRV4_WITH_EDITOR
    if (std::strcmp(id, CLAP_EXT_GUI) == 0)
        return &guiExtension;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return &timerExtension;
#if !defined(_WIN32)
    if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0)
        return &fdExtension;
#endif
#endif
    return nullptr;
}

// ---- Factory and entry

const clap_plugin_factory factory = {
    [](const clap_plugin_factory*) { return 1u; },
    [](const clap_plugin_factory*, uint32_t index) { return index == 0 ? &descriptor : nullptr; },
    [](const clap_plugin_factory*, const clap_host* host, const char* id) -> const clap_plugin*
    {
        if (host == nullptr || id == nullptr || std::strcmp(id, pluginId) != 0 ||
            !clapVersionIsCompatible(host->clap_version))
            return nullptr;
        ZRV4Clap* instance = new (std::nothrow) ZRV4Clap(host);
        return instance != nullptr ? instance->clapPlugin() : nullptr;
    },
};

bool entryInit(const char*)
{
    return true;
}

void entryDeinit() {}

const void* entryFactory(const char* id)
{
    if (id == nullptr)
        return nullptr;
    if (std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0)
        return &factory;
    if (std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0 ||
        std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0)
        return ClapPresets::discoveryFactory();
    return nullptr;
}

} // namespace

extern "C" ZRV4_CLAP_EXPORT const clap_plugin_entry clap_entry = {clapVersion, entryInit, entryDeinit,
                                                                  entryFactory};
