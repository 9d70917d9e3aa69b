#include "standalone/audio/JackBackend.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <jack/midiport.h>

namespace
{
const char* const inputNames[2] = {"in_1", "in_2"};
const char* const outputNames[2] = {"out_1", "out_2"};
} // namespace

JackBackend::JackBackend(Player& player, Options options) : player(player), options(std::move(options)) {}

JackBackend::~JackBackend()
{
    close();
}

namespace
{
void ignoreJackError(const char*) {}
void printJackError(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
}
} // namespace

bool JackBackend::open(std::string& error)
{
    jack_status_t status{};
    // Tried again every 2 s while no server runs: libjack's own complaint
    // is printed at the first try only, ours says what to do.
    if (opens++ > 0)
        jack_set_error_function(ignoreJackError);
    client = jack_client_open(options.clientName.c_str(), JackNoStartServer, &status);
    jack_set_error_function(printJackError);
    if (client == nullptr)
    {
        error = (status & JackServerFailed) || (status & JackFailure)
                    ? "no JACK server is running. Start one: jackd -d alsa (Debian package jackd2), "
                      "or QjackCtl; under PipeWire run pw-jack zrv4-standalone (package pipewire-jack)"
                    : "the JACK server refused the client (status " +
                          std::to_string(static_cast<int>(status)) + ")";
        return false;
    }
    gone.store(false);
    for (int i = 0; i < 2; ++i)
    {
        inputs[i] = jack_port_register(client, inputNames[i], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        outputs[i] = jack_port_register(client, outputNames[i], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (inputs[i] == nullptr || outputs[i] == nullptr)
        {
            error = "JACK did not give the client its ports";
            close();
            return false;
        }
    }
    midiIn = jack_port_register(client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (midiIn == nullptr)
    {
        error = "JACK did not give the client its MIDI port";
        close();
        return false;
    }
    const jack_nframes_t rate = jack_get_sample_rate(client);
    buffer.store(jack_get_buffer_size(client));
    if (!player.prepare(rate))
    {
        error = "the JACK rate of " + std::to_string(rate) + " Hz is outside 8 to 384 kHz";
        close();
        return false;
    }
    latency.store(player.effect().latencySamples());
    jack_set_process_callback(client, onProcess, this);
    jack_set_sample_rate_callback(client, onRate, this);
    jack_set_buffer_size_callback(client, onBufferSize, this);
    jack_set_xrun_callback(client, onXrun, this);
    jack_set_latency_callback(client, onLatency, this);
    jack_on_info_shutdown(client, onShutdown, this);
    return true;
}

bool JackBackend::start(std::string& error)
{
    if (jack_activate(client) != 0)
    {
        error = "JACK did not activate the client";
        return false;
    }
    std::vector<std::string> warnings;
    if (options.connect)
        connect(warnings);
    if (options.connect || !options.midiInput.empty())
        connectMidi(warnings);
    for (const std::string& w : warnings)
        std::fprintf(stderr, "zrv4-standalone: %s\n", w.c_str());
    return true;
}

std::string JackBackend::startLine() const
{
    const Figures f = figures();
    return "JACK client " + options.clientName + " at " + std::to_string(f.rate) + " Hz, " +
           std::to_string(f.buffer) + " frames a period; the amplifier adds " + std::to_string(f.latency) +
           " frames of latency";
}

void JackBackend::connect(std::vector<std::string>& warnings)
{
    const std::vector<std::string>& ins = options.inputs;
    const std::vector<std::string>& outs = options.outputs;
    auto link = [&](const std::string& from, const std::string& to)
    {
        const int r = jack_connect(client, from.c_str(), to.c_str());
        if (r != 0 && r != EEXIST)
            warnings.push_back("cannot connect " + from + " to " + to);
    };
    std::vector<std::string> sources = ins, sinks = outs;
    if (sources.empty())
        if (const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                                JackPortIsPhysical | JackPortIsOutput))
        {
            if (ports[0] != nullptr)
                sources.push_back(ports[0]);
            jack_free(ports);
        }
    if (sinks.empty())
        if (const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                                JackPortIsPhysical | JackPortIsInput))
        {
            for (int i = 0; i < 2 && ports[i] != nullptr; ++i)
                sinks.push_back(ports[i]);
            jack_free(ports);
        }
    if (sources.empty())
        warnings.push_back("no capture port to connect the input to");
    if (sinks.empty())
        warnings.push_back("no playback port to connect the outputs to");
    for (size_t i = 0; i < sources.size() && i < 2; ++i)
        link(sources[i], jack_port_name(inputs[i]));
    for (size_t i = 0; i < sinks.size() && i < 2; ++i)
        link(jack_port_name(outputs[i]), sinks[i]);
}

void JackBackend::connectMidi(std::vector<std::string>& warnings)
{
    std::string source = options.midiInput;
    if (source.empty())
        if (const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE,
                                                JackPortIsPhysical | JackPortIsOutput))
        {
            if (ports[0] != nullptr)
                source = ports[0];
            jack_free(ports);
        }
    if (source.empty())
        return; // no MIDI device: nothing to say
    const int r = jack_connect(client, source.c_str(), jack_port_name(midiIn));
    if (r != 0 && r != EEXIST)
        warnings.push_back("cannot connect " + source + " to the MIDI input");
}

void JackBackend::close()
{
    if (client == nullptr)
        return;
    if (!gone.load())
    {
        jack_deactivate(client);
        for (jack_port_t* p : {inputs[0], inputs[1], outputs[0], outputs[1], midiIn})
            if (p != nullptr)
                jack_port_disconnect(client, p);
    }
    jack_client_close(client);
    client = nullptr;
}

AudioBackend::Figures JackBackend::figures() const
{
    Figures f;
    f.rate = player.sampleRate();
    f.buffer = buffer.load(std::memory_order_relaxed);
    f.load = client != nullptr && !gone.load() ? jack_cpu_load(client) : 0.0f;
    f.xruns = xrunCount.load(std::memory_order_relaxed);
    f.latency = latency.load(std::memory_order_relaxed);
    return f;
}

AudioBackend::State JackBackend::poll(std::string& message)
{
    if (gone.load(std::memory_order_acquire))
    {
        message = std::string("the JACK server went away (") + reasonText + ")";
        return State::lost;
    }
    // Tells JACK the latency again when the oversampling factor changed.
    const int32_t now = player.effect().latencySamples();
    if (client != nullptr && latency.exchange(now) != now)
        jack_recompute_total_latencies(client);
    return State::running;
}

int JackBackend::onProcess(jack_nframes_t frames, void* self)
{
    JackBackend& a = *static_cast<JackBackend*>(self);
    // MIDI first, in order; one wake-up for the main loop.
    void* midi = jack_port_get_buffer(a.midiIn, frames);
    const uint32_t events = jack_midi_get_event_count(midi);
    int messages = 0;
    for (uint32_t e = 0; e < events; ++e)
    {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, midi, e) == 0)
            messages += a.player.parseMidi(event.buffer, event.size);
    }
    if (messages > 0)
        a.player.wake();
    a.player.process(static_cast<const float*>(jack_port_get_buffer(a.inputs[0], frames)),
                     static_cast<const float*>(jack_port_get_buffer(a.inputs[1], frames)),
                     static_cast<float*>(jack_port_get_buffer(a.outputs[0], frames)),
                     static_cast<float*>(jack_port_get_buffer(a.outputs[1], frames)), frames);
    return 0;
}

int JackBackend::onRate(jack_nframes_t newRate, void* self)
{
    static_cast<JackBackend*>(self)->player.setSampleRate(newRate);
    return 0;
}

int JackBackend::onBufferSize(jack_nframes_t frames, void* self)
{
    static_cast<JackBackend*>(self)->buffer.store(frames);
    return 0;
}

int JackBackend::onXrun(void* self)
{
    static_cast<JackBackend*>(self)->xrunCount.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

void JackBackend::onLatency(jack_latency_callback_mode_t mode, void* self)
{
    // Our outputs lag our inputs by the oversampler's delay: capture latency
    // grows by it downstream, playback latency upstream.
    JackBackend& a = *static_cast<JackBackend*>(self);
    const jack_nframes_t delay = static_cast<jack_nframes_t>(a.latency.load());
    jack_latency_range_t range;
    for (int i = 0; i < 2; ++i)
        if (mode == JackCaptureLatency)
        {
            jack_port_get_latency_range(a.inputs[i], mode, &range);
            range.min += delay;
            range.max += delay;
            jack_port_set_latency_range(a.outputs[i], mode, &range);
        }
        else
        {
            jack_port_get_latency_range(a.outputs[i], mode, &range);
            range.min += delay;
            range.max += delay;
            jack_port_set_latency_range(a.inputs[i], mode, &range);
        }
}

void JackBackend::onShutdown(jack_status_t, const char* why, void* self)
{
    // Called on a JACK thread: no allocation; the text is copied into a
    // fixed buffer and turned into a string by the main thread.
    JackBackend& a = *static_cast<JackBackend*>(self);
    std::strncpy(a.reasonText, why != nullptr ? why : "", sizeof a.reasonText - 1);
    a.gone.store(true, std::memory_order_release);
}
