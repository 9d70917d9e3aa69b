// A MIDI byte-stream parser for the standalone, fed with raw bytes from
// whatever transport delivers them (a JACK MIDI port, a WinMM input). It
// keeps running status across calls, passes real-time bytes (0xF8..0xFF)
// through wherever they fall, even inside another message, skips System
// Exclusive and System Common messages, and drops data bytes that no status
// explains and messages cut short by a new status byte. It allocates nothing
// and never blocks: the audio thread may own it.
#pragma once

#include <cstddef>
#include <cstdint>

struct MidiMessage
{
    enum Kind : uint8_t
    {
        controlChange,
        programChange,
        other // a complete channel message of another kind (notes, bend, ...)
    };
    Kind kind = other;
    uint8_t channel = 0; // 0..15
    uint8_t number = 0;  // controller or program number
    uint8_t value = 0;   // controller value (0 for a program change)
};

class MidiInput
{
  public:
    // Feeds bytes; calls onMessage(const MidiMessage&) for each complete
    // channel message, in order. Returns the number of messages delivered.
    template <typename OnMessage> int feed(const uint8_t* bytes, size_t count, OnMessage&& onMessage)
    {
        int delivered = 0;
        MidiMessage m;
        for (size_t i = 0; i < count; ++i)
            if (take(bytes[i], m))
            {
                onMessage(static_cast<const MidiMessage&>(m));
                ++delivered;
            }
        return delivered;
    }
    // Forgets running status and any partial message (a port reconnected).
    void reset() noexcept;

    // Bytes dropped so far: stray data, cut-short messages, SysEx contents.
    unsigned long ignoredBytes() const noexcept { return ignored; }

  private:
    // True when the byte completed a channel message, written to m.
    bool take(uint8_t byte, MidiMessage& m) noexcept;

    uint8_t status = 0; // running status (a channel status), 0: none
    uint8_t data[2] = {};
    int have = 0; // data bytes collected for status
    bool inSysEx = false;
    bool skipping = false; // a System Common message's data bytes follow
    unsigned long ignored = 0;
};
