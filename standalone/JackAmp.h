// The amplifier as a JACK client: the effect core between two input and two
// output ports. The process callback only reads the ports, runs the effect
// and updates a few atomic figures (input peak, clip), so it is real-time
// safe; rate changes reach the effect through its own thread-safe setter.
// Server shutdown is noted in a flag that the main loop polls.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <string>
#include <vector>

#include "shell/ZRV4Effect.h"

class JackAmp
{
  public:
    explicit JackAmp(ZRV4Effect& effect) : effect(effect) {}
    ~JackAmp() { close(); }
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
    std::atomic<jack_nframes_t> rate{0};
    std::atomic<jack_nframes_t> buffer{0};
    std::atomic<unsigned> xrunCount{0};
    std::atomic<float> peak{0.0f};
    std::atomic<bool> clipped{false};
    std::atomic<int32_t> latency{0};
    std::atomic<bool> gone{false};
    char reasonText[256] = {};
};
