/*
 * Runs the effect as a JACK client. open() registers two audio inputs, two audio outputs and a
 * MIDI input, matches the effect to the server's rate and installs the callbacks; activate() then
 * starts processing, and connect() and connectMidi() wire the ports. On JACK's thread, onProcess
 * measures the input peak, parses MIDI into a queue and posts a semaphore that waitForMidi()
 * sleeps on, feeds the tuner, runs the effect and fades the output for the tuner's mute. Atomics
 * carry the rate, buffer size, latency, peak, clip flag, xrun count and shutdown state between
 * JACK's threads and the main thread. Once gone is set by a server shutdown, close(), cpuLoad()
 * and updateLatency() make no calls that need the server.
 */
#include "standalone/JackAmp.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

namespace
{
// Short port names; JACK shows them prefixed with the client's name.
const char* const inputNames[2] = {"in_1", "in_2"};
const char* const outputNames[2] = {"out_1", "out_2"};

// A full-scale input sample: the sound card or the source clips here.
constexpr float clipLevel = 0.999f;
} // namespace

JackAmp::JackAmp(ZRV4Effect& effect, Tuner& tuner) : effect(effect), tuner(tuner)
{
    // The semaphore is shared between threads of this process only (pshared 0) and starts at 0, so
    // the first wait blocks until MIDI arrives.
    sem_init(&midiReady, 0, 0);
}

JackAmp::~JackAmp()
{
    // The client is closed first, so no process callback can post to the semaphore after it is
    // destroyed.
    close();
    sem_destroy(&midiReady);
}

bool JackAmp::open(const char* clientName, std::string& error)
{
    jack_status_t status{};
    // JackNoStartServer makes the call fail when no server runs instead of launching one.
    client = jack_client_open(clientName, JackNoStartServer, &status);
    if (client == nullptr)
    {
        // The status bits separate a missing server from a server that refused this client.
        error = (status & JackServerFailed) || (status & JackFailure)
                    ? "no JACK server is running (start one with jackd, QjackCtl or Cadence, or run "
                      "under PipeWire with pw-jack)"
                    : "the JACK server refused the client (status " +
                          std::to_string(static_cast<int>(status)) + ")";
        return false;
    }
    for (int i = 0; i < 2; ++i)
    {
        inputs[i] = jack_port_register(client, inputNames[i], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        outputs[i] = jack_port_register(client, outputNames[i], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (inputs[i] == nullptr || outputs[i] == nullptr)
        {
            error = "JACK did not give the client its ports";
            // Closing the client also removes any ports already registered on it.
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
    // Stored atomically because the process callback reads the rate for the mute fade and onRate
    // can change it.
    rate.store(jack_get_sample_rate(client));
    tuner.setSampleRate(rate.load());
    buffer.store(jack_get_buffer_size(client));
    // A rate the effect rejects ends open(); the message gives the range the effect accepts.
    if (!effect.setSampleRate(rate.load()))
    {
        error = "the JACK rate of " + std::to_string(rate.load()) + " Hz is outside 8 to 384 kHz";
        close();
        return false;
    }
    effect.resume();
    // Read after resume(), so the latency reported to JACK matches the running effect.
    latency.store(effect.latencySamples());
    // Every callback is installed before activate(), since JACK takes the process callback only on
    // an inactive client.
    jack_set_process_callback(client, onProcess, this);
    jack_set_sample_rate_callback(client, onRate, this);
    jack_set_buffer_size_callback(client, onBufferSize, this);
    jack_set_xrun_callback(client, onXrun, this);
    jack_set_latency_callback(client, onLatency, this);
    jack_on_info_shutdown(client, onShutdown, this);
    return true;
}

bool JackAmp::activate(std::string& error)
{
    if (jack_activate(client) != 0)
    {
        error = "JACK did not activate the client";
        return false;
    }
    return true;
}

void JackAmp::connect(const std::vector<std::string>& ins, const std::vector<std::string>& outs,
                      std::vector<std::string>& warnings)
{
    // EEXIST means the ports were already linked, which is not worth a warning.
    auto link = [&](const std::string& from, const std::string& to)
    {
        const int r = jack_connect(client, from.c_str(), to.c_str());
        if (r != 0 && r != EEXIST)
            warnings.push_back("cannot connect " + from + " to " + to);
    };
    std::vector<std::string> sources = ins, sinks = outs;
    // With no inputs named, only the first physical capture port is used, and it feeds in_1 alone.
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
            // With no outputs named, up to the first two physical playback ports are used, in
            // JACK's order.
            for (int i = 0; i < 2 && ports[i] != nullptr; ++i)
                sinks.push_back(ports[i]);
            jack_free(ports);
        }
    if (sources.empty())
        warnings.push_back("no capture port to connect the input to");
    if (sinks.empty())
        warnings.push_back("no playback port to connect the outputs to");
    // At most two links each way: with three names given, the third is ignored; with one, only
    // in_1 or out_1 is wired.
    for (size_t i = 0; i < sources.size() && i < 2; ++i)
        link(sources[i], jack_port_name(inputs[i]));
    for (size_t i = 0; i < sinks.size() && i < 2; ++i)
        link(jack_port_name(outputs[i]), sinks[i]);
}

void JackAmp::connectMidi(const std::string& port, std::vector<std::string>& warnings)
{
    std::string source = port;
    // With no port named, the first physical MIDI source is used, if any.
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

// Sleeps until the process callback posts MIDI or the given number of milliseconds passes.
void JackAmp::waitForMidi(int milliseconds)
{
    // On the monotonic clock: setting the wall clock neither stalls nor hurries the loop.
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_nsec += static_cast<long>(milliseconds) * 1000000L;
    until.tv_sec += until.tv_nsec / 1000000000L;
    // Normalises the deadline: 0.9 s of nanoseconds plus 250 ms makes 1.15 s, so tv_sec gains 1
    // and tv_nsec becomes 150000000.
    until.tv_nsec %= 1000000000L;
    // A signal (EINTR) restarts the wait with the same deadline; a post or the timeout ends it.
    while (sem_clockwait(&midiReady, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR)
    {
    }
    // One wake for everything that came meanwhile.
    while (sem_trywait(&midiReady) == 0)
    {
    }
}

void JackAmp::setTuning(bool listening, bool mute)
{
    // Clearing happens while tuning is still false, so the process callback is not pushing into
    // the tuner during the clear.
    if (listening && !tuning.load())
        tuner.clear();
    // Release stores pair with the acquire loads in onProcess.
    tuning.store(listening, std::memory_order_release);
    // The mute only holds while the tuner listens; switching the tuner off always fades the sound
    // back in.
    muting.store(listening && mute, std::memory_order_release);
}

void JackAmp::close()
{
    if (client == nullptr)
        return;
    // After a server shutdown there is nothing to deactivate or disconnect; only the client's own
    // resources are freed.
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

float JackAmp::cpuLoad() const
{
    // Reports 0 with no client or once the server is gone.
    return client != nullptr && !gone.load() ? jack_cpu_load(client) : 0.0f;
}

void JackAmp::updateLatency()
{
    const int32_t now = effect.latencySamples();
    // exchange() stores the new value and returns the old one, so JACK recomputes latencies only
    // when the value changed, which calls onLatency with it.
    if (client != nullptr && !gone.load() && latency.exchange(now) != now)
        jack_recompute_total_latencies(client);
}

int JackAmp::onProcess(jack_nframes_t frames, void* self)
{
    JackAmp& a = *static_cast<JackAmp*>(self);
    // Buffers are fetched anew each cycle, as JACK requires.
    const auto* in0 = static_cast<const float*>(jack_port_get_buffer(a.inputs[0], frames));
    const auto* in1 = static_cast<const float*>(jack_port_get_buffer(a.inputs[1], frames));
    auto* out0 = static_cast<float*>(jack_port_get_buffer(a.outputs[0], frames));
    auto* out1 = static_cast<float*>(jack_port_get_buffer(a.outputs[1], frames));
    // The meter reads the inputs that are played: the first, or both in stereo.
    const bool both = a.effect.processMode() == ZRV4Effect::stereo;
    float p = 0.0f;
    for (jack_nframes_t i = 0; i < frames; ++i)
    {
        // In stereo the louder of the two inputs counts at each sample.
        const float m = both ? std::max(std::fabs(in0[i]), std::fabs(in1[i])) : std::fabs(in0[i]);
        // Any comparison with NaN is false, so a NaN sample leaves p unchanged.
        p = m > p ? m : p; // a NaN never wins
    }
    // The shared peak is only ever raised here.
    if (p > a.peak.load(std::memory_order_relaxed))
        a.peak.store(p, std::memory_order_relaxed);
    // The clip flag is only ever set here, never cleared.
    if (p >= clipLevel)
        a.clipped.store(true, std::memory_order_relaxed);

    // MIDI in order, to the main loop; a semaphore post wakes it.
    void* midi = jack_port_get_buffer(a.midiIn, frames);
    // messages counts what the parser delivered; the semaphore is posted once per cycle, however
    // many arrived.
    const uint32_t events = jack_midi_get_event_count(midi);
    int messages = 0;
    for (uint32_t e = 0; e < events; ++e)
    {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, midi, e) == 0)
            messages += a.midiParser.feed(event.buffer, event.size,
                                          [&a](const MidiMessage& m) { a.midiQueue.push(m); });
    }
    if (messages > 0)
        sem_post(&a.midiReady);

    // Only the first input goes to the tuner, and only while it listens.
    if (a.tuning.load(std::memory_order_acquire))
        a.tuner.push(in0, frames);

    a.effect.process(in0, in1, out0, out1, static_cast<int32_t>(frames));

    // The tuner's mute: a linear fade over 10 ms to silence and back.
    const float target = a.muting.load(std::memory_order_acquire) ? 0.0f : 1.0f;
    // At full gain with no mute the fade loop is skipped.
    if (a.outputGain != 1.0f || target != 1.0f)
    {
        // At 48000 Hz this is 1/480, so a full fade from 1 to 0 takes 480 samples, which is 10 ms.
        const float step = 1.0f / (0.01f * static_cast<float>(a.rate.load(std::memory_order_relaxed)));
        for (jack_nframes_t i = 0; i < frames; ++i)
        {
            // The gain moves one step per sample and stops at the target; it is kept across
            // cycles, so a fade may span several buffers.
            a.outputGain = target > a.outputGain ? std::min(target, a.outputGain + step)
                                                 : std::max(target, a.outputGain - step);
            out0[i] *= a.outputGain;
            out1[i] *= a.outputGain;
        }
    }
    return 0;
}

int JackAmp::onRate(jack_nframes_t newRate, void* self)
{
    JackAmp& a = *static_cast<JackAmp*>(self);
    // The new rate is stored first so the fade step follows it.
    a.rate.store(newRate);
    a.effect.setSampleRate(newRate);
    return 0;
}

int JackAmp::onBufferSize(jack_nframes_t frames, void* self)
{
    static_cast<JackAmp*>(self)->buffer.store(frames);
    return 0;
}

int JackAmp::onXrun(void* self)
{
    // Only a count is needed, so a relaxed increment suffices.
    static_cast<JackAmp*>(self)->xrunCount.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

void JackAmp::onLatency(jack_latency_callback_mode_t mode, void* self)
{
    // Our outputs lag our inputs by the oversampler's delay: capture latency
    // grows by it downstream, playback latency upstream.
    JackAmp& a = *static_cast<JackAmp*>(self);
    // Uses the latency last stored by open() or updateLatency().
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

void JackAmp::onShutdown(jack_status_t, const char* why, void* self)
{
    // Called on a JACK thread: no allocation; the text is copied into a
    // fixed buffer and turned into a string by the main thread.
    JackAmp& a = *static_cast<JackAmp*>(self);
    // strncpy copies at most one byte less than the buffer and leaves the last byte untouched.
    std::strncpy(a.reasonText, why != nullptr ? why : "", sizeof a.reasonText - 1);
    // Released after the copy, so a thread that acquires gone also sees the reason text.
    a.gone.store(true, std::memory_order_release);
}
