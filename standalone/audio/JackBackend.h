// The standalone's audio on Linux: a JACK client with two input and two
// output ports and a MIDI input port, which runs the Player in its process
// callback. The callback only reads the ports, feeds the MIDI bytes to the
// player and runs it, so it is real-time safe; rate changes reach the effect
// through its own thread-safe setter. Server shutdown is noted in a flag that
// poll() reports.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <string>
#include <vector>

#include "standalone/audio/AudioBackend.h"
#include "standalone/audio/Player.h"

class JackBackend : public AudioBackend
{
  public:
    struct Options
    {
        std::string clientName = "ZRV4";
        // Connected to input i and from output i; empty: the physical ports.
        std::vector<std::string> inputs, outputs;
        // The MIDI source; empty: the first physical MIDI capture port.
        std::string midiInput;
        bool connect = true;
    };

    JackBackend(Player& player, Options options);
    ~JackBackend() override;

    // Opens the client (never starts a server) and registers the ports;
    // false with a message when no server answers.
    bool open(std::string& error) override;
    // Activates the client and connects as the options say. Failures to
    // connect are warnings: the amplifier runs unconnected.
    bool start(std::string& error) override;
    // Disconnects the ports and closes the client.
    void close() override;
    std::string startLine() const override;
    State poll(std::string& message) override;
    Figures figures() const override;
    std::string name() const override { return "JACK"; }

  private:
    void connect(std::vector<std::string>& warnings);
    void connectMidi(std::vector<std::string>& warnings);

    static int onProcess(jack_nframes_t frames, void* self);
    static int onRate(jack_nframes_t rate, void* self);
    static int onBufferSize(jack_nframes_t frames, void* self);
    static int onXrun(void* self);
    static void onLatency(jack_latency_callback_mode_t mode, void* self);
    static void onShutdown(jack_status_t code, const char* reason, void* self);

    Player& player;
    Options options;
    jack_client_t* client = nullptr;
    jack_port_t* inputs[2] = {};
    jack_port_t* outputs[2] = {};
    jack_port_t* midiIn = nullptr;
    std::atomic<jack_nframes_t> buffer{0};
    std::atomic<unsigned> xrunCount{0};
    std::atomic<int32_t> latency{0};
    std::atomic<bool> gone{false};
    int opens = 0;
    char reasonText[256] = {};
};
