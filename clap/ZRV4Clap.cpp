// The CLAP plug-in: clap_entry, its factory with the one plug-in, and the
// instance around the effect core, whose methods the extension tables at the
// end forward to. The panel's edits go back to the host as output events of
// the next process or flush.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "clap/ClapHost.h"
#include "clap/ClapPresets.h"
#include "editor/QueuedEditHost.h"
#include "interfaces/ClapInterface.h"
#include "shell/BusLayout.h"
#include "shell/FactoryPresets.h"
#include "shell/HostBlock.h"
#include "shell/HostCall.h"
#include "shell/HostText.h"
#include "shell/LatencyReport.h"
#include "shell/ModuleExport.h"
#include "shell/Product.h"
#include "shell/StateStream.h"
#include "shell/ZRV4Effect.h"

#if ZRV4_WITH_EDITOR
#include "clap/ClapEditor.h"
#endif

namespace
{

constexpr const char* pluginId = ClapPresets::pluginId;

const char* const features[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_DISTORTION,
                                CLAP_PLUGIN_FEATURE_MONO, CLAP_PLUGIN_FEATURE_STEREO, nullptr};

// The addresses (url, manual_url, support_url) are empty.
const clap_plugin_descriptor descriptor = []
{
    clap_plugin_descriptor d{};
    d.clap_version = clapVersion;
    d.id = pluginId;
    d.name = Product::name;
    d.vendor = Product::vendor;
    d.url = d.manual_url = d.support_url = "";
    d.version = ZRV4_VERSION;
    d.description = Product::description;
    d.features = features;
    return d;
}();

// Port configurations: stereo in, or mono in; the output is stereo in both.
enum : clap_id
{
    stereoConfig = 0,
    monoInputConfig = 1,
};

class ZRV4Clap
{
  public:
    explicit ZRV4Clap(const clap_host* host);

    const clap_plugin* clapPlugin() const { return &plugin; }
    static ZRV4Clap* self(const clap_plugin* p)
    {
        return p != nullptr ? static_cast<ZRV4Clap*>(p->plugin_data) : nullptr;
    }
    // The instance, for calls the interface confines to the main thread:
    // none when a host that can tell makes one from another thread.
    static ZRV4Clap* onMain(const clap_plugin* p)
    {
        ZRV4Clap* s = self(p);
        return s != nullptr && !s->offMainThread() ? s : nullptr;
    }

    // clap_plugin
    bool init();
    void destroy() { delete this; }
    bool activate(double rate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate() { active = false; }
    bool startProcessing() { return active; }
    void stopProcessing() {}
    void reset() {}
    clap_process_status process(const clap_process* p);
    const void* extension(const char* id) const;
    void onMainThread() {}

    // clap_plugin_params
    uint32_t paramCount() const { return static_cast<uint32_t>(kNumParameters); }
    bool paramInfo(uint32_t index, clap_param_info* info) const;
    bool paramValue(clap_id id, double* value) const;
    bool valueToText(clap_id id, double value, char* text, uint32_t size) const
    {
        return ParameterTable::formatHostValue(id, value, ParameterTable::fromClapValue, text, size);
    }
    bool textToValue(clap_id id, const char* text, double* value) const
    {
        return value != nullptr &&
               ParameterTable::parseHostValue(id, text, ParameterTable::clapValue, *value);
    }
    void flush(const clap_input_events* in, const clap_output_events* out);

    // clap_plugin_audio_ports and clap_plugin_audio_ports_config
    uint32_t portCount(bool /*isInput*/) const { return 1; }
    bool portInfo(uint32_t index, bool isInput, clap_audio_port_info* info) const;
    uint32_t configCount() const { return 2; }
    bool configInfo(uint32_t index, clap_audio_ports_config* config) const;
    // Only while inactive, as ports may change only then.
    bool selectConfig(clap_id id)
    {
        return !active && id <= monoInputConfig &&
               BusLayout::select(id == monoInputConfig ? 1 : 2, 2, layout);
    }

    // clap_plugin_latency: while inactive, what activation will give; while
    // active, what it gave.
    uint32_t latencySamples() const
    {
        return static_cast<uint32_t>(active ? latency.reported()
                                            : ZRV4Effect::latencyFor(core.requestedFactor()));
    }

    // clap_plugin_state, clap_plugin_preset_load, clap_plugin_render
    bool saveState(const clap_ostream* stream);
    bool loadState(const clap_istream* stream);
    bool loadPreset(uint32_t kind, const char* location, const char* key);
    bool hasHardRealtimeRequirement() const { return false; }
    bool setRenderMode(int32_t mode) const
    {
        return mode == CLAP_RENDER_REALTIME || mode == CLAP_RENDER_OFFLINE;
    }
#if ZRV4_WITH_EDITOR
    // The editor, for the GUI's calls, which are the main thread's.
    static ClapEditor* editorOf(const clap_plugin* p)
    {
        ZRV4Clap* s = onMain(p);
        return s != nullptr ? s->editor.get() : nullptr;
    }
#endif

  private:
    // A call the interface confines to the main thread, made from another one
    // by a host that can tell.
    bool offMainThread() const
    {
        return threadCheck != nullptr && threadCheck->is_main_thread != nullptr &&
               !threadCheck->is_main_thread(host);
    }

    // After a factor change while active: the delay may only change across a
    // restart, which the host is asked for once.
    void checkLatency()
    {
        if (active && latency.restartNeeded(core.requestedFactor()))
            callIfSet(host, host, &clap_host::request_restart);
    }

    void applyEvent(const clap_event_header* e);
    // The host's events at their frames (past the block: at its end), to
    // walk with the block.
    auto eventList(const clap_input_events* events, uint32_t frames);
    void sendEdits(const clap_output_events* out);
    // The panel edited: the host is to collect the edit and, once it is
    // finished, to save the project.
    void panelEdited(PanelEdit::Kind kind, int32_t index);

    clap_plugin plugin{};
    const clap_host* host;
    const clap_host_params* hostParams = nullptr;
    const clap_host_latency* hostLatency = nullptr;
    const clap_host_state* hostState = nullptr;
    const clap_host_thread_check* threadCheck = nullptr;
    const clap_host_preset_load* hostPresetLoad = nullptr;

    ZRV4Effect core;
    HostBlock block{core};
    LatencyReport latency{core.requestedFactor()};
    bool active = false;
    // The input's channels as the selected port configuration gives them.
    BusLayout layout;

    QueuedEditHost panelLink{core, [this](PanelEdit::Kind kind, int32_t index) { panelEdited(kind, index); }};

#if ZRV4_WITH_EDITOR
    std::unique_ptr<ClapEditor> editor;
#endif
};

// ---- Host calls into the instance and its editor

// The functions the tables hold (shell/HostCall.h): the plug-in pointer
// leads to the instance, or to its editor.
template <auto method> constexpr auto forward = HostCall<&ZRV4Clap::self, method>;
template <auto method> constexpr auto forwardOnMain = HostCall<&ZRV4Clap::onMain, method>;
#if ZRV4_WITH_EDITOR
template <auto method> constexpr auto forwardToEditor = HostCall<&ZRV4Clap::editorOf, method>;
#endif

ZRV4Clap::ZRV4Clap(const clap_host* host) : host(host)
{
    plugin.desc = &descriptor;
    plugin.plugin_data = this;
    plugin.init = forward<&ZRV4Clap::init>;
    plugin.destroy = forward<&ZRV4Clap::destroy>;
    plugin.activate = forwardOnMain<&ZRV4Clap::activate>;
    plugin.deactivate = forwardOnMain<&ZRV4Clap::deactivate>;
    plugin.start_processing = forward<&ZRV4Clap::startProcessing>;
    plugin.stop_processing = forward<&ZRV4Clap::stopProcessing>;
    plugin.reset = forward<&ZRV4Clap::reset>;
    plugin.process = forward<&ZRV4Clap::process>;
    plugin.get_extension = forward<&ZRV4Clap::extension>;
    plugin.on_main_thread = forward<&ZRV4Clap::onMainThread>;
}

bool ZRV4Clap::init()
{
    // The host's extensions may be asked for from init on.
    hostParams = hostExtension<clap_host_params>(host, CLAP_EXT_PARAMS);
    hostLatency = hostExtension<clap_host_latency>(host, CLAP_EXT_LATENCY);
    hostState = hostExtension<clap_host_state>(host, CLAP_EXT_STATE);
    threadCheck = hostExtension<clap_host_thread_check>(host, CLAP_EXT_THREAD_CHECK);
    hostPresetLoad =
        hostExtension<clap_host_preset_load>(host, CLAP_EXT_PRESET_LOAD, CLAP_EXT_PRESET_LOAD_COMPAT);
#if ZRV4_WITH_EDITOR
    editor.reset(new (std::nothrow) ClapEditor(panelLink, host));
#endif
    return true;
}

bool ZRV4Clap::activate(double rate, uint32_t /*minFrames*/, uint32_t /*maxFrames*/)
{
    if (active || !core.setSampleRate(rate))
        return false;
    // The factor and rate set while inactive are applied now, not in the
    // first block; the latency they give holds until deactivation.
    core.resume();
    const bool changed = latency.restarted(core.latencySamples());
    active = true;
    if (changed)
        callIfSet(host, hostLatency, &clap_host_latency::changed);
    return true;
}

// ---- Processing

void ZRV4Clap::applyEvent(const clap_event_header* e)
{
    if (e == nullptr || e->space_id != CLAP_CORE_EVENT_SPACE_ID || e->type != CLAP_EVENT_PARAM_VALUE ||
        e->size < sizeof(clap_event_param_value))
        return;
    const auto* change = reinterpret_cast<const clap_event_param_value*>(e);
    float taken = 0.0f;
    block.setParameter(change->param_id, change->value, ParameterTable::fromClapValue, taken);
}

// An event the list cannot give counts as at the block start, so it is
// passed over with the events before it.
auto ZRV4Clap::eventList(const clap_input_events* events, uint32_t frames)
{
    const uint32_t count = events != nullptr && events->size != nullptr ? events->size(events) : 0;
    auto offsetAt = [events, frames](int32_t i)
    {
        const clap_event_header* e = events->get(events, static_cast<uint32_t>(i));
        return e != nullptr ? static_cast<int32_t>(std::min(e->time, frames)) : 0;
    };
    auto applyAt = [this, events](int32_t i) { applyEvent(events->get(events, static_cast<uint32_t>(i))); };
    return OneList{static_cast<int32_t>(count), offsetAt, applyAt};
}

// A stereo or a mono input (both sides from its one channel) into the
// stereo output, in 32 or 64 bits.
clap_process_status ZRV4Clap::process(const clap_process* p)
{
    if (p == nullptr || !active)
        return CLAP_PROCESS_ERROR;
    static const clap_audio_buffer none{};
    const clap_audio_buffer& in = p->audio_inputs_count > 0 && p->audio_inputs ? p->audio_inputs[0] : none;
    clap_audio_buffer* output = p->audio_outputs_count > 0 ? p->audio_outputs : nullptr;
    const clap_audio_buffer& out = output != nullptr ? *output : none;
    const BusLayout ports{in.channel_count == 1, false};
    const auto inCount = static_cast<int32_t>(in.channel_count),
               outCount = static_cast<int32_t>(out.channel_count);
    const bool use32 = ports.carries(in.data32, inCount, out.data32, outCount);
    const bool use64 = !use32 && ports.carries(in.data64, inCount, out.data64, outCount);
    const uint32_t frames = (use32 || use64) && p->frames_count <= (1u << 30) ? p->frames_count : 0;
    const int32_t n = static_cast<int32_t>(frames);

    // Each change applies from its frame on: the block is processed in
    // parts, and the core takes what is pending at the start of each. A mono
    // input feeds both sides as it is: the port is never processed in place.
    auto list = eventList(p->in_events, frames);
    ChangeWalk walk(list);
    if (use32)
    {
        const float* const sides[2] = {in.data32[0], in.data32[ports.inChannels() - 1]};
        block.process(BlockBuffers<float>{sides, out.data32}, n, walk);
    }
    else if (use64)
    {
        const double* const sides[2] = {in.data64[0], in.data64[ports.inChannels() - 1]};
        block.process(BlockBuffers<double>{sides, out.data64}, n, walk);
    }
    else
    {
        walk.applyUpTo(0);
        core.process(static_cast<const float*>(nullptr), nullptr, nullptr, nullptr, 0);
    }
    // The factor the block ended with decides whether the delay changes.
    checkLatency();
    sendEdits(p->out_events);
    // A channel is marked constant only when all of it is exactly zero.
    if (output != nullptr)
    {
        const int32_t channels = frames > 0 ? 2 : 0;
        output->constant_mask = use32 ? HostBlock::silentChannels(out.data32, channels, n)
                                      : HostBlock::silentChannels(out.data64, channels, n);
    }
    // An output of exact zeros from held engines and cabinets stays so until
    // the input or a parameter changes: the host need not call until then.
    return core.isAsleep() ? CLAP_PROCESS_SLEEP : CLAP_PROCESS_CONTINUE;
}

void ZRV4Clap::flush(const clap_input_events* in, const clap_output_events* out)
{
    auto list = eventList(in, 0);
    ChangeWalk(list).applyUpTo(0);
    checkLatency();
    sendEdits(out);
}

// ---- The panel's edits

void ZRV4Clap::panelEdited(PanelEdit::Kind kind, int32_t index)
{
    if (kind == PanelEdit::perform && index == kOversampling)
        checkLatency();
    // Out of processing the host flushes on request.
    callIfSet(host, hostParams, &clap_host_params::request_flush);
    if (kind == PanelEdit::end)
        callIfSet(host, hostState, &clap_host_state::mark_dirty);
}

// The panel's edits, in order, to the host's output list.
void ZRV4Clap::sendEdits(const clap_output_events* out)
{
    PanelEdit edit;
    while (panelLink.pop(edit))
    {
        if (out == nullptr || out->try_push == nullptr)
            continue;
        if (edit.kind == PanelEdit::perform)
        {
            clap_event_param_value e{};
            e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            e.param_id = static_cast<clap_id>(edit.index);
            e.note_id = -1;
            e.port_index = e.channel = e.key = -1;
            e.value = ParameterTable::clapValue(edit.index, edit.value);
            out->try_push(out, &e.header);
        }
        else
        {
            const uint16_t type =
                edit.kind == PanelEdit::begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END;
            clap_event_param_gesture e{};
            e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, type, 0};
            e.param_id = static_cast<clap_id>(edit.index);
            out->try_push(out, &e.header);
        }
    }
}

// ---- Parameters, ports, state, presets

bool ZRV4Clap::paramInfo(uint32_t index, clap_param_info* info) const
{
    if (info == nullptr || !ParameterTable::isValidId(index))
        return false;
    const int32_t i = static_cast<int32_t>(index);
    const ParameterInfo& entry = ParameterTable::info(i);
    std::memset(info, 0, sizeof *info);
    info->id = index;
    const int steps = ParameterTable::stepCount(i);
    if (steps > 0)
        info->flags |= CLAP_PARAM_IS_STEPPED;
    if (ParameterTable::plain(i).choices != nullptr)
        info->flags |= CLAP_PARAM_IS_ENUM;
    if (i == kBypass)
        info->flags |= CLAP_PARAM_IS_BYPASS;
    if (entry.automatable)
        info->flags |= CLAP_PARAM_IS_AUTOMATABLE;
    HostText::copy(info->name, entry.name, sizeof info->name - 1);
    if (entry.group != ParameterGroup::global)
        HostText::copy(info->module, ParameterTable::groupName(entry.group), sizeof info->module - 1);
    info->max_value = steps > 0 ? steps : 1.0;
    info->default_value = ParameterTable::clapValue(i, entry.defaultValue);
    return true;
}

bool ZRV4Clap::paramValue(clap_id id, double* value) const
{
    if (value == nullptr || !ParameterTable::isValidId(id))
        return false;
    const int32_t i = static_cast<int32_t>(id);
    *value = ParameterTable::clapValue(i, core.getParameter(i));
    return true;
}

bool ZRV4Clap::portInfo(uint32_t index, bool isInput, clap_audio_port_info* info) const
{
    if (info == nullptr || index != 0)
        return false;
    std::memset(info, 0, sizeof *info);
    info->id = 0;
    const bool mono = isInput && layout.monoIn;
    HostText::copy(info->name, isInput ? "Input" : "Output", sizeof info->name - 1);
    info->flags = CLAP_AUDIO_PORT_IS_MAIN | CLAP_AUDIO_PORT_SUPPORTS_64BITS;
    info->channel_count = mono ? 1 : 2;
    info->port_type = mono ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    // In place only where both sides have two channels.
    info->in_place_pair = layout.monoIn ? CLAP_INVALID_ID : 0;
    return true;
}

bool ZRV4Clap::configInfo(uint32_t index, clap_audio_ports_config* config) const
{
    if (config == nullptr || index > 1)
        return false;
    const bool mono = index == monoInputConfig;
    std::memset(config, 0, sizeof *config);
    config->id = index;
    HostText::copy(config->name, mono ? "Mono in, stereo out" : "Stereo", sizeof config->name - 1);
    config->input_port_count = 1;
    config->output_port_count = 1;
    config->has_main_input = true;
    config->main_input_channel_count = mono ? 1 : 2;
    config->main_input_port_type = mono ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    config->has_main_output = true;
    config->main_output_channel_count = 2;
    config->main_output_port_type = CLAP_PORT_STEREO;
    return true;
}

bool ZRV4Clap::saveState(const clap_ostream* stream)
{
    if (stream == nullptr || stream->write == nullptr)
        return false;
    return StateStream::save(core, [stream](const uint8_t* bytes, size_t count)
                             { return stream->write(stream, bytes, count); });
}

bool ZRV4Clap::loadState(const clap_istream* stream)
{
    if (stream == nullptr || stream->read == nullptr ||
        !StateStream::load(core,
                           [stream](uint8_t* to, size_t count) { return stream->read(stream, to, count); }))
        return false;
    checkLatency();
    return true;
}

// A factory preset from the discovery factory's list: its channel settings
// reach the core like a host's changes; the host is told to read them back.
bool ZRV4Clap::loadPreset(uint32_t kind, const char* location, const char* key)
{
    const int preset = ClapPresets::presetAt(kind, location, key);
    if (preset < 0 || !FactoryPresets::apply(preset, core))
    {
        callIfSet(host, hostPresetLoad, &clap_host_preset_load::on_error, kind, location, key, 0,
                  "ZRV4 has no factory preset of that name");
        return false;
    }
    callIfSet(host, hostParams, &clap_host_params::rescan, CLAP_PARAM_RESCAN_VALUES);
    callIfSet(host, hostPresetLoad, &clap_host_preset_load::loaded, kind, location, key);
    callIfSet(host, hostState, &clap_host_state::mark_dirty);
    return true;
}

// ---- Extension tables

const clap_plugin_params paramsExtension = []
{
    clap_plugin_params t{};
    t.count = forward<&ZRV4Clap::paramCount>;
    t.get_info = forward<&ZRV4Clap::paramInfo>;
    t.get_value = forward<&ZRV4Clap::paramValue>;
    t.value_to_text = forward<&ZRV4Clap::valueToText>;
    t.text_to_value = forward<&ZRV4Clap::textToValue>;
    t.flush = forward<&ZRV4Clap::flush>;
    return t;
}();

// The short tables slot by slot, as the interface declares them.
const clap_plugin_audio_ports audioPortsExtension = {forward<&ZRV4Clap::portCount>,
                                                     forward<&ZRV4Clap::portInfo>};

const clap_plugin_audio_ports_config portsConfigExtension = {
    forward<&ZRV4Clap::configCount>, forward<&ZRV4Clap::configInfo>, forwardOnMain<&ZRV4Clap::selectConfig>};

const clap_plugin_latency latencyExtension = {forward<&ZRV4Clap::latencySamples>};

const clap_plugin_state stateExtension = {forward<&ZRV4Clap::saveState>, forward<&ZRV4Clap::loadState>};

const clap_plugin_preset_load presetLoadExtension = {forwardOnMain<&ZRV4Clap::loadPreset>};

const clap_plugin_render renderExtension = {forward<&ZRV4Clap::hasHardRealtimeRequirement>,
                                            forward<&ZRV4Clap::setRenderMode>};

#if ZRV4_WITH_EDITOR
const clap_plugin_gui guiExtension = []
{
    clap_plugin_gui t{};
    t.is_api_supported = forwardToEditor<&ClapEditor::isApiSupported>;
    t.get_preferred_api = forwardToEditor<&ClapEditor::preferredApi>;
    t.create = forwardToEditor<&ClapEditor::create>;
    t.destroy = forwardToEditor<&ClapEditor::destroy>;
    t.set_scale = forwardToEditor<&ClapEditor::setScale>;
    t.get_size = forwardToEditor<&ClapEditor::getSize>;
    t.can_resize = forwardToEditor<&ClapEditor::canResize>;
    t.get_resize_hints = forwardToEditor<&ClapEditor::resizeHints>;
    t.adjust_size = forwardToEditor<&ClapEditor::adjustSize>;
    t.set_size = forwardToEditor<&ClapEditor::setSize>;
    t.set_parent = forwardToEditor<&ClapEditor::setParent>;
    t.set_transient = forwardToEditor<&ClapEditor::setTransient>;
    t.suggest_title = forwardToEditor<&ClapEditor::suggestTitle>;
    t.show = forwardToEditor<&ClapEditor::show>;
    t.hide = forwardToEditor<&ClapEditor::hide>;
    return t;
}();

const clap_plugin_timer_support timerExtension = {forwardToEditor<&ClapEditor::onTimer>};
const clap_plugin_posix_fd_support fdExtension = {forwardToEditor<&ClapEditor::onFd>};
#endif

// The extensions by their IDs, the preset-load one under its draft name too.
const void* ZRV4Clap::extension(const char* id) const
{
    static const NamedTable extensions[] = {
        {CLAP_EXT_PARAMS, &paramsExtension},
        {CLAP_EXT_AUDIO_PORTS, &audioPortsExtension},
        {CLAP_EXT_AUDIO_PORTS_CONFIG, &portsConfigExtension},
        {CLAP_EXT_LATENCY, &latencyExtension},
        {CLAP_EXT_STATE, &stateExtension},
        {CLAP_EXT_RENDER, &renderExtension},
        {CLAP_EXT_PRESET_LOAD, &presetLoadExtension},
        {CLAP_EXT_PRESET_LOAD_COMPAT, &presetLoadExtension},
#if ZRV4_WITH_EDITOR
        {CLAP_EXT_GUI, &guiExtension},
        {CLAP_EXT_TIMER_SUPPORT, &timerExtension},
#if !defined(_WIN32)
        {CLAP_EXT_POSIX_FD_SUPPORT, &fdExtension},
#endif
#endif
    };
    return tableNamed(id, extensions);
}

// ---- Factory and entry

uint32_t pluginCount(const clap_plugin_factory*)
{
    return 1;
}

const clap_plugin_descriptor* pluginDescriptor(const clap_plugin_factory*, uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}

const clap_plugin* createPlugin(const clap_plugin_factory*, const clap_host* host, const char* id)
{
    if (host == nullptr || id == nullptr || std::strcmp(id, pluginId) != 0 ||
        !clapVersionIsCompatible(host->clap_version))
        return nullptr;
    ZRV4Clap* instance = new (std::nothrow) ZRV4Clap(host);
    return instance != nullptr ? instance->clapPlugin() : nullptr;
}

const clap_plugin_factory factory = {pluginCount, pluginDescriptor, createPlugin};

bool entryInit(const char*)
{
    return true;
}

void entryDeinit() {}

// The preset discovery factory under its draft ID too.
const void* entryFactory(const char* id)
{
    static const NamedTable factories[] = {
        {CLAP_PLUGIN_FACTORY_ID, &factory},
        {CLAP_PRESET_DISCOVERY_FACTORY_ID, ClapPresets::discoveryFactory()},
        {CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT, ClapPresets::discoveryFactory()},
    };
    return tableNamed(id, factories);
}

} // namespace

extern "C" ZRV4_EXPORT const clap_plugin_entry clap_entry = {clapVersion, entryInit, entryDeinit,
                                                             entryFactory};
