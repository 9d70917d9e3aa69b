#include "standalone/midi/MidiMap.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "shell/ParameterTable.h"

// Footswitches most often send controllers 80-83 (general-purpose switches)
// as 0/127 toggles, or several values of one controller for a selector;
// expression pedals send 7 (volume) or a controller of their own, here 20
// and 21, which MIDI leaves undefined.
const MidiMap::Binding MidiMap::defaults[] = {
    {7, kOutputLevel},            // the master volume of MIDI
    {20, MidiMap::channelGain},   // Gain of the channel in use
    {21, MidiMap::channelVolume}, // Volume of the channel in use
    {80, kChannel},               // 0-42 Clean, 43-85 Rhythm, 86-127 Lead
    {81, kBypass},                // on at 64 and above
    {82, MidiMap::tuner},         // on at 64 and above
};

namespace
{
const char* const settingPrefix = "midi_cc_";

bool isController(int c)
{
    return c >= 0 && c < 128;
}
} // namespace

int MidiMap::defaultTarget(int controller)
{
    for (const Binding& b : defaults)
        if (b.controller == controller)
            return b.target;
    return noTarget;
}

MidiMap::MidiMap()
{
    for (int c = 0; c < 128; ++c)
        targets[c] = defaultTarget(c);
}

// A parameter that hosts should not automate (the panel's face, the cabinet
// lock, the input's calibration) is a session setting that no stray
// controller may change either.
bool MidiMap::isValidTarget(int target)
{
    return target == channelGain || target == channelVolume || target == tuner ||
           (ParameterTable::isValid(target) && ParameterTable::info(target).automatable);
}

int MidiMap::target(int controller) const
{
    return isController(controller) ? targets[controller] : noTarget;
}

void MidiMap::bind(int controller, int target)
{
    if (isController(controller) && (target == noTarget || isValidTarget(target)))
        targets[controller] = target;
}

void MidiMap::forget(int target)
{
    for (int& t : targets)
        if (t == target)
            t = noTarget;
}

void MidiMap::startLearn(int target)
{
    learnTarget = isValidTarget(target) ? target : noTarget;
}

float MidiMap::valueFor(int32_t parameter, int v)
{
    v = v < 0 ? 0 : v > 127 ? 127 : v;
    if (parameter == kChannel || parameter == kOversampling)
        return ParameterTable::valueOfStep(parameter, v <= 42 ? 0 : v <= 85 ? 1 : 2);
    if (ParameterTable::isSwitch(parameter) || parameter == kPluginMode)
        return v >= 64 ? 1.0f : 0.0f;
    return static_cast<float>(v) / 127.0f;
}

int32_t MidiMap::parameterOf(int target, float channelValue)
{
    if (target == channelGain || target == channelVolume)
    {
        // A value that selects no channel counts as Clean.
        const bool gain = target == channelGain;
        switch (ParameterTable::channelFor(channelValue))
        {
        case ControlLaws::Channel::lead:
            return gain ? kGainLead : kVolumeLead;
        case ControlLaws::Channel::rhythm:
            return gain ? kGainRhythm : kVolumeRhythm;
        default:
            return gain ? kGainClean : kVolumeClean;
        }
    }
    return isValidTarget(target) && target != tuner ? target : -1;
}

MidiMap::Action MidiMap::handle(const MidiMessage& message, float channelValue)
{
    Action a;
    if (message.kind == MidiMessage::programChange)
    {
        a.kind = Action::selectPreset;
        a.preset = message.number;
        return a;
    }
    if (message.kind != MidiMessage::controlChange || !isController(message.number))
        return a;
    a.controller = message.number;
    if (learnTarget != noTarget)
    {
        targets[message.number] = learnTarget;
        a.kind = Action::learnt;
        a.target = learnTarget;
        learnTarget = noTarget;
    }
    else
        a.target = targets[message.number];
    if (a.target == tuner)
    {
        if (a.kind == Action::none)
            a.kind = Action::setTuner;
        a.on = message.value >= 64;
        return a;
    }
    a.index = parameterOf(a.target, channelValue);
    if (a.index < 0)
        return a;
    a.value = valueFor(a.index, message.value);
    if (a.kind == Action::none)
        a.kind = Action::setParameter;
    return a;
}

std::string MidiMap::targetName(int target)
{
    if (target == channelGain)
        return "Gain of channel";
    if (target == channelVolume)
        return "Volume of channel";
    if (target == tuner)
        return "Tuner";
    if (isValidTarget(target))
        return ParameterTable::info(target).name;
    return "nothing";
}

namespace
{
const char* symbolOf(int target)
{
    if (target == MidiMap::channelGain)
        return "channel_gain";
    if (target == MidiMap::channelVolume)
        return "channel_volume";
    if (target == MidiMap::tuner)
        return "tuner";
    if (MidiMap::isValidTarget(target))
        return ParameterTable::info(target).symbol;
    return "none";
}
} // namespace

std::vector<std::string> MidiMap::settingLines() const
{
    std::vector<std::string> lines;
    for (int c = 0; c < 128; ++c)
        if (targets[c] != defaultTarget(c))
            lines.push_back(settingPrefix + std::to_string(c) + "=" + symbolOf(targets[c]));
    return lines;
}

bool MidiMap::isSettingKey(const std::string& key)
{
    return key.compare(0, std::string(settingPrefix).size(), settingPrefix) == 0;
}

bool MidiMap::readSetting(const std::string& key, const std::string& value)
{
    if (!isSettingKey(key))
        return false;
    const std::string number = key.substr(std::string(settingPrefix).size());
    if (number.empty() || number.size() > 3 ||
        !std::all_of(number.begin(), number.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return false;
    const int controller = std::atoi(number.c_str());
    if (!isController(controller))
        return false;
    int target = noTarget;
    if (value == "channel_gain")
        target = channelGain;
    else if (value == "channel_volume")
        target = channelVolume;
    else if (value == "tuner")
        target = tuner;
    else if (value != "none")
    {
        target = ParameterTable::findSymbol(value.c_str());
        if (!ParameterTable::isValid(target) || target == kPanelView)
            return false; // the panel's face never took a controller
        // A session setting an earlier version let a controller take: the
        // line is understood, and the controller left unbound.
        if (!isValidTarget(target))
            target = noTarget;
    }
    targets[controller] = target;
    return true;
}
