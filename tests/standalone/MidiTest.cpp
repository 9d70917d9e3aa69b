// The MIDI parser on the byte streams that footswitches and interfaces
// really send (running status, SysEx, real-time bytes inside a message,
// garbage), and the map: defaults, learn, forget, and its settings lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/ParameterTable.h"
#include "standalone/midi/MidiInput.h"
#include "standalone/midi/MidiMap.h"

namespace
{

// "B0 14 40": hex bytes.
std::vector<uint8_t> bytes(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < hex.size(); i += 3)
        out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Each message as "CC ch num val", "PC ch num" or "other".
std::vector<std::string> parse(MidiInput& in, const std::string& hex)
{
    std::vector<std::string> out;
    const std::vector<uint8_t> b = bytes(hex);
    in.feed(b.data(), b.size(),
            [&](const MidiMessage& m)
            {
                if (m.kind == MidiMessage::controlChange)
                    out.push_back("CC " + std::to_string(m.channel) + " " + std::to_string(m.number) + " " +
                                  std::to_string(m.value));
                else if (m.kind == MidiMessage::programChange)
                    out.push_back("PC " + std::to_string(m.channel) + " " + std::to_string(m.number));
                else
                    out.push_back("other");
            });
    return out;
}

using Strings = std::vector<std::string>;

TEST(MidiInput, RunningStatusRealTimeAndMessagesSplitAcrossCalls)
{
    MidiInput in;
    // Running status: data pairs after one status byte; a program change
    // with running status takes one byte each.
    EXPECT_EQ(parse(in, "B3 14 40 15 7F 07 00"), (Strings{"CC 3 20 64", "CC 3 21 127", "CC 3 7 0"}));
    EXPECT_EQ(parse(in, "C0 05 06"), (Strings{"PC 0 5", "PC 0 6"}));
    // Running status lasts across calls (events of a port), and a message
    // may be split across them.
    EXPECT_EQ(parse(in, "07"), (Strings{"PC 0 7"}));
    EXPECT_EQ(parse(in, "B0 50"), Strings{});
    EXPECT_EQ(parse(in, "7F"), (Strings{"CC 0 80 127"}));
    // Clock, active sensing and the like fall anywhere without harm.
    EXPECT_EQ(parse(in, "B1 F8 07 FE 64 F8 FA"), (Strings{"CC 1 7 100"}));
    // Notes are complete messages of another kind; they set running status too.
    EXPECT_EQ(parse(in, "90 40 7F 40 00 B0 51 00"), (Strings{"other", "other", "CC 0 81 0"}));
    EXPECT_EQ(in.ignoredBytes(), 0u);
}

TEST(MidiInput, SysExSystemCommonAndMalformedBytesAreSkipped)
{
    MidiInput in;
    // SysEx (terminated, and one cut short by a status byte) is skipped,
    // and ends running status: the data bytes after it are strays.
    EXPECT_EQ(parse(in, "B0 F0 7E 7F 06 01 F7 14 40"), Strings{});
    EXPECT_EQ(parse(in, "F0 01 02 03 C0 09"), (Strings{"PC 0 9"}));
    // Stray data bytes without any status.
    MidiInput fresh;
    EXPECT_EQ(parse(fresh, "14 40 7F"), Strings{});
    // A message cut short by a new status is dropped; the new one counts.
    EXPECT_EQ(parse(in, "B0 07 B0 14 22"), (Strings{"CC 0 20 34"}));
    // System Common (song position, undefined F4) and a lone EOX.
    EXPECT_EQ(parse(in, "F2 01 02 F4 33 F7 55"), Strings{});
    EXPECT_GT(in.ignoredBytes(), 0u);
    // All 256 byte values in a row never crash and leave the parser usable.
    std::vector<uint8_t> every;
    for (int b = 0; b < 256; ++b)
        every.push_back(static_cast<uint8_t>(b));
    in.feed(every.data(), every.size(), [](const MidiMessage&) {});
    in.reset();
    EXPECT_EQ(parse(in, "BF 07 01"), (Strings{"CC 15 7 1"}));
}

MidiMessage cc(int number, int value)
{
    MidiMessage m;
    m.kind = MidiMessage::controlChange;
    m.number = static_cast<uint8_t>(number);
    m.value = static_cast<uint8_t>(value);
    return m;
}

TEST(MidiMap, DefaultControllersProgramChangesAndValueRanges)
{
    MidiMap map;
    const float clean = 0.0f, rhythm = 0.5f, lead = 1.0f;
    // Channel in three ranges.
    for (const auto& c :
         {std::pair<int, float>{0, 0.0f}, {42, 0.0f}, {43, 0.5f}, {85, 0.5f}, {86, 1.0f}, {127, 1.0f}})
    {
        const MidiMap::Action a = map.handle(cc(80, c.first), clean);
        EXPECT_EQ(a.kind, MidiMap::Action::setParameter);
        EXPECT_EQ(a.index, kChannel);
        EXPECT_EQ(a.value, c.second) << c.first;
    }
    // Bypass on at 64.
    EXPECT_EQ(map.handle(cc(81, 63), clean).value, 0.0f);
    EXPECT_EQ(map.handle(cc(81, 64), clean).value, 1.0f);
    EXPECT_EQ(map.handle(cc(81, 64), clean).index, kBypass);
    // Output level, and gain and volume of the channel in use.
    MidiMap::Action a = map.handle(cc(7, 127), clean);
    EXPECT_EQ(a.index, kOutputLevel);
    EXPECT_EQ(a.value, 1.0f);
    EXPECT_EQ(map.handle(cc(20, 100), clean).index, kGainClean);
    EXPECT_EQ(map.handle(cc(20, 100), rhythm).index, kGainRhythm);
    a = map.handle(cc(20, 100), lead);
    EXPECT_EQ(a.index, kGainLead);
    EXPECT_EQ(a.value, 100.0f / 127.0f);
    EXPECT_EQ(map.handle(cc(21, 0), 0.3f).index, kVolumeRhythm);
    EXPECT_EQ(map.handle(cc(21, 0), 0.8f).index, kVolumeLead);
    // The tuner.
    a = map.handle(cc(82, 127), clean);
    EXPECT_EQ(a.kind, MidiMap::Action::setTuner);
    EXPECT_TRUE(a.on);
    EXPECT_FALSE(map.handle(cc(82, 0), clean).on);
    // Unbound controllers and other messages do nothing.
    EXPECT_EQ(map.handle(cc(1, 64), clean).kind, MidiMap::Action::none);
    MidiMessage note;
    EXPECT_EQ(map.handle(note, clean).kind, MidiMap::Action::none);
    MidiMessage pc;
    pc.kind = MidiMessage::programChange;
    pc.number = 11;
    a = map.handle(pc, clean);
    EXPECT_EQ(a.kind, MidiMap::Action::selectPreset);
    EXPECT_EQ(a.preset, 11);
    // Switch parameters and Oversampling through a learnt controller.
    EXPECT_EQ(MidiMap::valueFor(kBrightLead, 64), 1.0f);
    EXPECT_EQ(MidiMap::valueFor(kPluginMode, 10), 0.0f);
    EXPECT_EQ(MidiMap::valueFor(kOversampling, 50), 0.5f);
}

TEST(MidiMap, LearnForgetAndSettingsRoundTrip)
{
    MidiMap map;
    // Learn: the next controller binds to the armed target, its value applied.
    map.startLearn(kTrebleLead);
    EXPECT_EQ(map.learning(), kTrebleLead);
    MidiMap::Action a = map.handle(cc(7, 32), 0.0f); // a default controller is taken over
    EXPECT_EQ(a.kind, MidiMap::Action::learnt);
    EXPECT_EQ(a.controller, 7);
    EXPECT_EQ(a.index, kTrebleLead);
    EXPECT_EQ(a.value, 32.0f / 127.0f);
    EXPECT_EQ(map.learning(), MidiMap::noTarget);
    EXPECT_EQ(map.handle(cc(7, 64), 0.0f).index, kTrebleLead);
    map.startLearn(kTrebleLead);
    map.handle(cc(30, 1), 0.0f); // a second controller for the same knob
    for (const int32_t setting : {kPanelView, kCabinetLock, kInputCalibration})
    {
        map.startLearn(setting); // session settings are no targets: no learning
        EXPECT_EQ(map.learning(), MidiMap::noTarget) << setting;
    }
    map.forget(kBypass);
    EXPECT_EQ(map.handle(cc(81, 127), 0.0f).kind, MidiMap::Action::none);

    // Only the differences from the default map are written, and they come back.
    const std::vector<std::string> lines = map.settingLines();
    EXPECT_EQ(lines, (Strings{"midi_cc_7=treble_lead", "midi_cc_30=treble_lead", "midi_cc_81=none"}));
    MidiMap back;
    for (const std::string& line : lines)
    {
        const size_t eq = line.find('=');
        EXPECT_TRUE(back.readSetting(line.substr(0, eq), line.substr(eq + 1))) << line;
    }
    EXPECT_EQ(back.settingLines(), lines);
    EXPECT_TRUE(back.readSetting("midi_cc_40", "channel_gain"));
    EXPECT_EQ(back.target(40), MidiMap::channelGain);
    // A session setting bound by an earlier version: read, and left unbound.
    EXPECT_TRUE(back.readSetting("midi_cc_40", "input_calibration"));
    EXPECT_EQ(back.target(40), MidiMap::noTarget);
    // Forgetting the learnt knob unbinds both controllers.
    back.forget(kTrebleLead);
    EXPECT_EQ(back.target(7), MidiMap::noTarget);
    EXPECT_EQ(back.target(30), MidiMap::noTarget);
    // Lines that are not ours or not valid are refused and change nothing.
    for (const auto& bad : {std::pair<const char*, const char*>{"midi_cc_128", "gain_lead"},
                            {"midi_cc_-1", "gain_lead"},
                            {"midi_cc_", "gain_lead"},
                            {"midi_cc_1x", "gain_lead"},
                            {"midi_cc_5", "panel_view"},
                            {"midi_cc_5", "volume"},
                            {"channel", "0.5"}})
        EXPECT_FALSE(back.readSetting(bad.first, bad.second)) << bad.first << "=" << bad.second;
    EXPECT_EQ(back.target(5), MidiMap::noTarget);
}

// The gate's knobs learn like the others: a pedal's heel (0) turns the gate
// Off, and the bindings are kept under the parameters' symbols.
TEST(MidiMap, GateControlsAreLearntAndKept)
{
    MidiMap map;
    map.startLearn(kGate);
    MidiMap::Action a = map.handle(cc(22, 0), 0.0f);
    EXPECT_EQ(a.kind, MidiMap::Action::learnt);
    EXPECT_EQ(a.index, kGate);
    EXPECT_TRUE(ControlLaws::gateOff(a.value));
    a = map.handle(cc(22, 127), 0.0f);
    EXPECT_EQ(a.index, kGate);
    EXPECT_EQ(a.value, 1.0f);
    map.startLearn(kGateRelease);
    EXPECT_EQ(map.handle(cc(23, 64), 0.0f).index, kGateRelease);
    EXPECT_EQ(map.handle(cc(23, 32), 0.0f).value, 32.0f / 127.0f);
    const std::vector<std::string> lines = map.settingLines();
    EXPECT_EQ(lines, (Strings{"midi_cc_22=gate", "midi_cc_23=gate_release"}));
    MidiMap back;
    for (const std::string& line : lines)
        EXPECT_TRUE(back.readSetting(line.substr(0, line.find('=')), line.substr(line.find('=') + 1)))
            << line;
    EXPECT_EQ(back.target(22), kGate);
    EXPECT_EQ(back.target(23), kGateRelease);
}

} // namespace
