// MIDI input on Windows through WinMM: one input device, whose short
// messages WinMM's callback thread hands to the Player as bytes; the shared
// parser, queue and MidiMap do the rest, as with JACK. System Exclusive is
// not asked for (no long buffers), so it never arrives.
#pragma once

#include <string>
#include <vector>

class Player;

class WinMidiInput
{
  public:
    explicit WinMidiInput(Player& player);
    ~WinMidiInput();
    WinMidiInput(const WinMidiInput&) = delete;
    WinMidiInput& operator=(const WinMidiInput&) = delete;

    // Opens the device whose name holds `part` (case-insensitive), or with
    // an empty part the first device if there is one; false with a warning
    // when the device named cannot be opened.
    bool open(const std::string& part, std::string& warning);
    void close();
    // The open device's name, empty when none.
    const std::string& name() const { return opened; }

    static std::vector<std::string> devices();
    // What WinMM's callback does with a short message (MIM_DATA): its bytes,
    // as many as its status byte says, go to the player.
    static void deliver(Player& player, unsigned long packed);

  private:
    Player& player;
    void* handle = nullptr; // HMIDIIN
    std::string opened;
};
