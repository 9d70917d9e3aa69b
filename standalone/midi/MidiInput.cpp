#include "standalone/midi/MidiInput.h"

namespace
{
// Data bytes that follow a channel status: two, except for program change
// (0xC0) and channel pressure (0xD0).
int dataBytesOf(uint8_t status)
{
    const uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}
} // namespace

void MidiInput::reset() noexcept
{
    status = 0;
    have = 0;
    inSysEx = false;
    skipping = false;
}

bool MidiInput::take(uint8_t byte, MidiMessage& m) noexcept
{
    if (byte >= 0xF8)
        return false; // real time: clock, start, stop, active sensing, reset; no effect on the rest
    if (byte & 0x80)
    {
        // A new status ends whatever came before: a message cut short is lost.
        if (have > 0)
            ignored += static_cast<unsigned long>(have);
        have = 0;
        inSysEx = false;
        skipping = false;
        if (byte < 0xF0)
        {
            status = byte;
            return false;
        }
        // System Common (and SysEx) clear running status; their data is skipped.
        status = 0;
        if (byte == 0xF0)
            inSysEx = true;
        else if (byte != 0xF7)
            skipping = true;
        return false;
    }
    if (inSysEx || skipping || status == 0)
    {
        ++ignored;
        return false;
    }
    data[have++] = byte;
    if (have < dataBytesOf(status))
        return false;
    have = 0; // running status: the next data bytes start a new message
    const uint8_t kind = status & 0xF0;
    m.channel = status & 0x0F;
    m.number = data[0];
    m.value = 0;
    if (kind == 0xB0)
    {
        m.kind = MidiMessage::controlChange;
        m.value = data[1];
    }
    else if (kind == 0xC0)
        m.kind = MidiMessage::programChange;
    else
        m.kind = MidiMessage::other;
    return true;
}
