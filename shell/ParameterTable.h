// The one description of the plug-in parameters, which every plug-in
// format, the editor and the tools read: indices, symbols, names, kinds,
// defaults, texts, and the plain values that formats showing units use.
// Values are normalised floats 0..1, as the host, the editor and the program
// table exchange them; for a stepped parameter, step s of n is the value s/n.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/ControlLaws.h"

using ControlLaws::OversamplingFactor;

enum ParameterIndex : int32_t
{
    kChannel = 0,
    kGainLead,
    kBrightLead,
    kLowsLead,
    kMidsLead,
    kTrebleLead,
    kPresenceLead,
    kShapeLead,
    kVolumeLead,
    kGainRhythm,
    kModeRhythm,
    kBrightRhythm,
    kLowsRhythm,
    kMidsRhythm,
    kTrebleRhythm,
    kVolumeRhythm,
    kGainClean,
    kBrightClean,
    kLowsClean,
    kMidsClean,
    kTrebleClean,
    kVolumeClean,
    kPluginMode,
    kBypass,
    kPanelView,
    kInputLevel,
    kOutputLevel,
    kOversampling,
    kCabinet,     // formats other than VST 2.4 only
    kCabinetLock, // on: presets and program changes leave the cabinet alone
    kGate,        // noise gate threshold; lowest position Off
    kGateRelease,
    kInputCalibration, // the player's interface: Off or 0 dBFS = X dBu
    kNumParameters
};

// The VST 2.4 module offers the first 28 parameters, the preamplifier, and
// hosts store exactly those; later parameters belong to the other formats.
constexpr int32_t kNumVstParameters = kCabinet;

enum class ParameterKind
{
    channel,    // three ranges: Clean, Rhythm, Lead
    continuous, // a potentiometer or level
    toggle,     // thresholded to exactly 0 or 1
    pluginMode, // Mono (exactly 0), Stereo (exactly 1), otherwise Bypass
    onOff,      // exactly 1 = on
    panelView,  // exactly 1 = back
    oversampling,
    cabinet,    // Off, the built-in cabinets, the player's response: evenly spaced steps
    calibration // Off, then -10 to +24 dBu in 0.5 dB steps: evenly spaced steps
};

// Display groups, for hosts that show parameters by group.
enum class ParameterGroup
{
    lead,
    rhythm,
    clean,
    global
};

struct ParameterInfo
{
    const char* symbol;     // never changes: sessions and state files store it
    const char* name;       // at most 15 characters
    const char* shortLabel; // at most 7 characters
    float defaultValue;
    ParameterKind kind;
    ParameterGroup group;
    bool automatable; // false: a session setting that hosts should not automate
};

// How formats that show plain values present a parameter: knobs 0 to 10 as
// printed on the panel, levels and the gate's threshold in dB, the gate's
// release in ms, choices as the numbers of their labels.
enum class PlainForm
{
    knob,   // a continuous value: 0 to 10, or in its unit (the gate's release in ms)
    level,  // dB; the minimum stands for the lowest position (silence, gate Off)
    toggle, // 0 off, 1 on (Bypass: 1 bypassed)
    choice  // numbered choices; their numbers are in `choices`
};

struct PlainChoice
{
    const char* label;
    float value;
};

struct PlainRange
{
    PlainForm form;
    float minimum;
    float maximum;
    float defaultValue;
    const PlainChoice* choices; // null when the form has no labels; a level's
                                // one choice names its minimum ("Off")
    int numChoices;
    const char* unit; // local name under the LV2 units vocabulary ("db"), or null
    bool logarithmic; // the plain value grows by equal ratios along the normalised one
};

class ParameterTable
{
  public:
    static bool isValid(int32_t index) { return index >= 0 && index < kNumParameters; }
    // Whether a host's parameter id, whatever a host sends, names a
    // parameter: the one of that index.
    static bool isValidId(uint32_t id) { return id < static_cast<uint32_t>(kNumParameters); }
    // Entry of a valid index.
    static const ParameterInfo& info(int32_t index);

    // The value that a parameter actually takes: a NaN counts as 0; switches
    // become exactly 0 or 1 (above 0.5 is on); the values that reach a
    // control law are held in 0..1, so no taper divides by zero or turns
    // negative. Channel and the exact-comparison parameters pass unchanged.
    static float conform(int32_t index, float value);

    // Label text, at most 7 characters, for a valid index and its value:
    // the setting's name where it has one (a Gate that is Off too), else the
    // short label; inUse is
    // the factor in force, shown for an Oversampling value outside 0..1.
    static const char* label(int32_t index, float value, OversamplingFactor inUse);

    // The channel a Channel value selects (none for a negative or NaN one).
    static ControlLaws::Channel channelFor(float value);
    // Whether an Oversampling value selects a factor (one in 0..1 does), and
    // the factor it selects, or `otherwise` for one that selects none.
    static bool selectsFactor(float value);
    static OversamplingFactor factorFor(float value, OversamplingFactor otherwise);
    // The Oversampling value that selects a factor: 0, 0.5 or 1.
    static float valueOf(OversamplingFactor factor);

    // Number of steps above the first: 0 for continuous parameters, 1 for
    // switches, Plugin Mode (Mono, Stereo) and Panel View, 2 for Channel and
    // Oversampling, the number of cabinets for Cabinet.
    static int stepCount(int32_t index);
    // The step a normalised value holds: the channel or factor it selects
    // (a value that selects none counts as the first step, or 4x), the
    // cabinet, or for the others on (1) from 0.5 up.
    static int stepOf(int32_t index, float value);
    // The normalised value of step s of a stepped parameter: s / stepCount.
    static float valueOfStep(int32_t index, int step);

    // How each format turns a host value of a stepped parameter into a
    // step; hosts and saved projects rely on each rule as it is.
    // CLAP: the host value counts steps and is cast to an integer, which
    // truncates (1.9 is step 1); held to 0..stepCount, NaN is step 0.
    static int stepForClap(int32_t index, double hostValue);
    // CLAP's host value: a stepped parameter's step, a continuous one's
    // normalised value; and the normalised value of a host value, stepped
    // ones by the rule above, a NaN counting as 0.
    static double clapValue(int32_t index, float value);
    static float fromClapValue(int32_t index, double hostValue);
    // VST3: the normalised range falls into n + 1 equal parts, step s
    // taking [s / (n + 1), (s + 1) / (n + 1)) and 1 the last step, as hosts
    // and the SDK's helpers convert; a host that stores step s / n reads
    // back the same step. Held to 0..1 first, NaN is step 0.
    static int stepForVst3(int32_t index, double normalized);
    // VST3's conversions on that rule: the value the effect takes for a host
    // value (a continuous one held to 0..1, NaN 0; a stepped one its step's
    // value); the plain value, which for a stepped parameter is its step
    // number (hosts derive the range from it), else toPlain; and back.
    static float valueForVst3(int32_t index, double normalized);
    static double plainForVst3(int32_t index, double normalized);
    static double fromPlainForVst3(int32_t index, double plain);

    // The plain view of a valid index.
    static const PlainRange& plain(int32_t index);
    // The plain value that shows a normalised value. fromPlain of it gives
    // the value again for every value the editor or a program can hold, up
    // to float rounding of knob and level positions.
    static float toPlain(int32_t index, float value);
    // The normalised value the effect takes for a plain value, whatever a
    // host sends (NaN counts as 0, out of range is held, a value between two
    // choices takes the nearest).
    static float fromPlain(int32_t index, float plainValue);

    // Text of a value for hosts that show one: "Clean", "5.0", "-6.0 dB",
    // "4x", "On". Writes at most size - 1 characters and a NUL. Without the
    // unit ("-6.0") for hosts that show unitText beside it.
    static void formatValue(int32_t index, float value, char* text, size_t size, bool withUnit = true);
    // The unit shown beside a value: "dB" for levels and the gate, "dBu" for
    // the calibration, "ms" for the gate's release, else "".
    static const char* unitText(int32_t index);
    // The value a typed text stands for (what formatValue writes, a plain
    // number, or a choice's name, in any case); false for text it cannot read.
    static bool parseValue(int32_t index, const char* text, float& value);
    // The same for a host's parameter id (whatever id a host sends) and its
    // value in the format's encoding, through the format's conversion
    // (fromClapValue, valueForVst3; clapValue back): false, and nothing
    // written, for an unknown id, no room, or text that cannot be read.
    static bool formatHostValue(uint32_t id, double hostValue,
                                float (*toValue)(int32_t index, double hostValue), char* text, size_t size,
                                bool withUnit = true);
    static bool parseHostValue(uint32_t id, const char* text, double (*toHost)(int32_t index, float value),
                               double& hostValue);

    // Index of the parameter with that symbol, or -1.
    static int32_t findSymbol(const char* symbol);

    // The cabinet a Cabinet value selects: 0 Off, 1.. the built-in cabinets,
    // then the player's impulse response (userCabinet, the last choice).
    static int cabinetFor(float value);
    static int userCabinet();
    // Its name ("Off" for 0), or null for a number out of range.
    static const char* cabinetName(int cabinet);

    // Switches take 0 or 1 only.
    static bool isSwitch(int32_t index);
    // Evenly spaced positions from 0 to 1 of a stepped parameter (Channel,
    // Oversampling: 3; Plugin Mode: Mono and Stereo, 2; Cabinet: Off and the
    // cabinets); 0 for others.
    static int positions(int32_t index);
    static const char* groupName(ParameterGroup group);
    static int groupSize(ParameterGroup group);
};

// One entry per parameter, each made by describe(index) when the table is
// made: what a front end derives from this table once and then looks up.
template <typename Entry> struct PerParameter
{
    template <typename Describe> explicit PerParameter(Describe describe)
    {
        for (int32_t i = 0; i < kNumParameters; ++i)
            entries[i] = describe(i);
    }
    const Entry& operator[](int32_t index) const { return entries[index]; }

    Entry entries[kNumParameters];
};
