// The amplifier as a JACK client: the effect core between two input and two
// output ports, and a MIDI input port. The process callback only reads the
// ports, runs the effect and updates a few atomic figures (input peak, clip),
// so it is real-time safe; rate changes reach the effect through its own
// thread-safe setter. Server shutdown is noted in a flag that the main loop
// polls.
//
// MIDI is parsed on the audio thread (the parser allocates nothing) and the
// messages go through a lock-free queue to the main loop, which a semaphore
// wakes: it applies them in their order through the effect's parameter path
// and reads user presets from their files, which the audio thread must not.
// While the tuner listens, the audio thread copies input 1 into its ring and,
// with the mute on, fades the outputs out (and in again after).
#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>
#include <semaphore.h>

#include <atomic>
#include <string>
#include <vector>

#include "shell/ZRV4Effect.h"
#include "standalone/MidiInput.h"
#include "standalone/MidiQueue.h"
#include "standalone/Tuner.h"

class JackAmp
{
  public:
    // The tuner is fed while listening() is set.
    JackAmp(ZRV4Effect& effect, Tuner& tuner);
    ~JackAmp();
    JackAmp(const JackAmp&) = delete;
    JackAmp& operator=(const JackAmp&) = delete;

    // Opens the client (never starts a server) and registers the ports;
    // false with a message when no server answers.
    bool open(const char* clientName, std::string& error);
    bool activate(std::string& error);
    // Connects inputs[i] to our input i and our output i to outputs[i]; an
    // empty list means the physical ports (first capture port to input 1,
    // the first two playback ports to the outputs). Failures are reported
    // as warnings: the amplifier runs unconnected.
    void connect(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                 std::vector<std::string>& warnings);
    // Connects the MIDI input to PORT, or with an empty name to the first
    // physical MIDI capture port if there is one.
    void connectMidi(const std::string& port, std::vector<std::string>& warnings);
    // Disconnects the ports and closes the client.
    void close();

    bool isOpen() const { return client != nullptr; }
    // The server went away (shut down or the client was thrown out).
    bool serverGone() const { return gone.load(std::memory_order_acquire); }
    // JACK's words when the server went away.
    std::string shutdownReason() const { return serverGone() ? reasonText : ""; }

    // Figures for the status bar, read on any thread.
    jack_nframes_t sampleRate() const { return rate.load(std::memory_order_relaxed); }
    jack_nframes_t bufferSize() const { return buffer.load(std::memory_order_relaxed); }
    float cpuLoad() const;
    unsigned xruns() const { return xrunCount.load(std::memory_order_relaxed); }
    // The input peak since the last call (linear), and whether it clipped.
    float takeInputPeak() { return peak.exchange(0.0f, std::memory_order_relaxed); }
    bool takeClip() { return clipped.exchange(false, std::memory_order_relaxed); }
    // Tells JACK the latency again when the oversampling factor changed; call
    // from the main loop.
    void updateLatency();
    int32_t reportedLatency() const { return latency.load(std::memory_order_relaxed); }

    // Waits until MIDI messages arrive or the time passes.
    void waitForMidi(int milliseconds);
    // The next MIDI message received, in order; false when none waits.
    bool takeMidi(MidiMessage& m) { return midiQueue.pop(m); }
    unsigned long droppedMidi() const { return midiQueue.droppedCount(); }

    // The tuner hears input 1 while listening; muted (while listening) the
    // outputs fade to silence within 10 ms.
    void setTuning(bool listening, bool mute);

  private:
    static int onProcess(jack_nframes_t frames, void* self);
    static int onRate(jack_nframes_t rate, void* self);
    static int onBufferSize(jack_nframes_t frames, void* self);
    static int onXrun(void* self);
    static void onLatency(jack_latency_callback_mode_t mode, void* self);
    static void onShutdown(jack_status_t code, const char* reason, void* self);

    ZRV4Effect& effect;
    jack_client_t* client = nullptr;
    jack_port_t* inputs[2] = {};
    jack_port_t* outputs[2] = {};
    jack_port_t* midiIn = nullptr;
    Tuner& tuner;
    MidiInput midiParser; // audio thread
    MidiQueue midiQueue;
    sem_t midiReady;
    std::atomic<bool> tuning{false};
    std::atomic<bool> muting{false};
    float outputGain = 1.0f; // audio thread: the mute's fade
    std::atomic<jack_nframes_t> rate{0};
    std::atomic<jack_nframes_t> buffer{0};
    std::atomic<unsigned> xrunCount{0};
    std::atomic<float> peak{0.0f};
    std::atomic<bool> clipped{false};
    std::atomic<int32_t> latency{0};
    std::atomic<bool> gone{false};
    char reasonText[256] = {};
};
