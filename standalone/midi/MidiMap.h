// What MIDI messages do in the standalone, whatever the transport: a program
// change selects a preset by its place in the preset list, and each of the
// 128 controllers drives one target (a parameter, the gain or volume of the
// channel in use, or the tuner). A default map serves common footswitches;
// MIDI learn rebinds a controller, forget unbinds a target, and the
// differences from the default map are kept as lines of the settings file.
//
// The map only decides; its owner applies the answer through the effect's
// parameter path. It lives on one non-real-time thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "standalone/midi/MidiInput.h"

class MidiMap
{
  public:
    // Targets: a parameter index (0..kNumParameters-1, not Panel View), or one of these.
    static constexpr int noTarget = -1;
    static constexpr int channelGain = 100;   // Gain of the channel in use
    static constexpr int channelVolume = 101; // Volume of the channel in use
    static constexpr int tuner = 102;         // the tuner, on at 64 and above

    struct Binding
    {
        int controller;
        int target;
    };
    // The default map; see the README's table.
    static const Binding defaults[];
    static int defaultTarget(int controller);

    MidiMap();

    int target(int controller) const;
    // Binds controller to target (noTarget unbinds it); other controllers
    // bound to the same target keep it.
    void bind(int controller, int target);
    // Unbinds every controller from target.
    void forget(int target);

    // The next controller moved binds to target instead of doing what it did.
    void startLearn(int target);
    void cancelLearn() { learnTarget = noTarget; }
    int learning() const { return learnTarget; }

    struct Action
    {
        enum Kind
        {
            none,
            setParameter, // index, value
            selectPreset, // preset (the program number)
            setTuner,     // on
            learnt        // controller now drives target; index/value as setParameter when it is a parameter
        };
        Kind kind = none;
        int32_t index = -1;
        float value = 0.0f;
        int preset = -1;
        bool on = false;
        int controller = -1;
        int target = noTarget;
    };
    // What a message does. channelValue is the Channel parameter's value,
    // which picks the parameter of channelGain and channelVolume.
    Action handle(const MidiMessage& message, float channelValue);

    // The normalised value that controller value v gives a parameter:
    // Channel and Oversampling in three ranges (0-42, 43-85, 86-127),
    // switches on at 64 and above, the rest v / 127.
    static float valueFor(int32_t parameter, int v);
    // The parameter that target drives with the channel at channelValue, or -1.
    static int32_t parameterOf(int target, float channelValue);
    static bool isValidTarget(int target);

    // Names for the bar and the monitor ("GAIN LEAD", "GAIN OF CHANNEL").
    static std::string targetName(int target);

    // Settings lines "midi_cc_N=SYMBOL" for each controller whose target
    // differs from the default ("none" for an unbound default controller).
    std::vector<std::string> settingLines() const;
    // Takes one such line; false for a key or value it does not know.
    bool readSetting(const std::string& key, const std::string& value);
    static bool isSettingKey(const std::string& key);

  private:
    int targets[128];
    int learnTarget = noTarget;
};
