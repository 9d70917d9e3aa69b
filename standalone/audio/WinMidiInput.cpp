/*
 * Opens one WinMM MIDI input, chosen by a case-insensitive part of its name, and passes each short
 * message that WinMM's callback receives to the Player as one to three bytes. open() lists the
 * devices and takes the first whose name matches, or the first of all when no part is given. It
 * registers onMidi with the Player's address as the instance value, so the callback needs no
 * WinMidiInput of its own. close() stops, resets and closes the handle and clears the name. WinMM
 * packs every short message into one value, so messageLength decides how many of its bytes are
 * real.
 */
#include "standalone/audio/WinMidiInput.h"

// windows.h first: mmsystem.h builds on it.
#include <windows.h>

#include <mmsystem.h>

#include <cstdint>

#include "files/WideText.h"
#include "standalone/audio/Player.h"

namespace
{

std::string lower(std::string s)
{
    // ASCII letters only: the other bytes of a UTF-8 name stay as they are, so both the part and
    // the names are lowered alike.
    for (char& c : s)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

// The length of a short message by its status byte; real-time and System
// Common messages come alone or with their data.
size_t messageLength(uint8_t status)
{
    if (status < 0x80)
        return 3; // not a status: the parser drops what no status explains
    if (status >= 0xF8)
        return 1;
    switch (status & 0xF0)
    {
    case 0xC0:
    case 0xD0:
        return 2;
    case 0xF0:
        // 0xF2 (song position) carries two data bytes, 0xF1 and 0xF3 carry one, and the rest of
        // 0xF0..0xF7 carry none; so 0xF3 gives 2 and 0xF6 gives 1.
        return status == 0xF2 ? 3 : (status == 0xF1 || status == 0xF3) ? 2 : 1;
    default:
        return 3;
    }
}

// WinMM's thread: it may not call back into WinMM, and does not here.
void CALLBACK onMidi(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR packed, DWORD_PTR)
{
    // Opening, closing, errors and long data are ignored; only short messages reach the player.
    if (message != MIM_DATA)
        return;
    // The instance value is the Player address that open() registered, so the callback reaches the
    // player directly.
    WinMidiInput::deliver(*reinterpret_cast<Player*>(instance), static_cast<unsigned long>(packed));
}

} // namespace

WinMidiInput::WinMidiInput(Player& player) : player(player) {}

WinMidiInput::~WinMidiInput()
{
    close();
}

void WinMidiInput::deliver(Player& player, unsigned long packed)
{
    // Status in the low byte, then the two data bytes: packed 0x7F5EB3 gives 0xB3, 0x5E, 0x7F, and
    // messageLength(0xB3) keeps all three.
    const uint8_t bytes[3] = {static_cast<uint8_t>(packed & 0xFF), static_cast<uint8_t>((packed >> 8) & 0xFF),
                              static_cast<uint8_t>((packed >> 16) & 0xFF)};
    player.feedMidi(bytes, messageLength(bytes[0]));
}

std::vector<std::string> WinMidiInput::devices()
{
    std::vector<std::string> names;
    // A device's place in this list is the ID that midiInOpen takes, so a failed query keeps an
    // empty name there rather than shifting the later IDs.
    const UINT count = midiInGetNumDevs();
    for (UINT i = 0; i < count; ++i)
    {
        MIDIINCAPSW caps{};
        names.push_back(midiInGetDevCapsW(i, &caps, sizeof caps) == MMSYSERR_NOERROR
                            ? WideText::narrow(caps.szPname)
                            : "");
    }
    return names;
}

bool WinMidiInput::open(const std::string& part, std::string& warning)
{
    // Closing first lets a second open() replace the device that is already open.
    close();
    const std::vector<std::string> names = devices();
    for (size_t i = 0; i < names.size(); ++i)
    {
        // An empty part matches every name, so the loop takes the first device.
        if (!part.empty() && lower(names[i]).find(lower(part)) == std::string::npos)
            continue;
        HMIDIIN in = nullptr;
        if (midiInOpen(&in, static_cast<UINT>(i), reinterpret_cast<DWORD_PTR>(&onMidi),
                       reinterpret_cast<DWORD_PTR>(&player), CALLBACK_FUNCTION) != MMSYSERR_NOERROR)
        {
            // The search ends at the first matching device that cannot be opened; later matches
            // are not tried.
            warning = "cannot open the MIDI input " + names[i] + " (another program may hold it)";
            return false;
        }
        // WinMM delivers no input until midiInStart.
        midiInStart(in);
        handle = in;
        opened = names[i];
        return true;
    }
    // Nothing matched: this is only a warning when a part was named.
    if (!part.empty())
    {
        warning = "no MIDI input is called '" + part + "' (--list-devices shows them)";
        return false;
    }
    return true; // no MIDI device: nothing to say
}

void WinMidiInput::close()
{
    if (handle == nullptr)
        return;
    HMIDIIN in = static_cast<HMIDIIN>(handle);
    // The input is stopped and reset before its handle is closed. Clearing handle and name lets
    // close() run again harmlessly, as open() and the destructor do.
    midiInStop(in);
    midiInReset(in);
    midiInClose(in);
    handle = nullptr;
    opened.clear();
}
