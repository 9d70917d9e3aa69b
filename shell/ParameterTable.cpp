#include "shell/ParameterTable.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cabinet/CabinetModels.h"

namespace
{

using K = ParameterKind;
using G = ParameterGroup;

// Symbols are what sessions store: they never change, whatever the names do.
// Bypass keeps the symbol of the host's enable switch, its first form.
const ParameterInfo table[kNumParameters] = {
    {"channel", "Channel", "Channel", 0.0f, K::channel, G::global, true},
    {"gain_lead", "Gain Lead", "Gain Ld", 0.5f, K::continuous, G::lead, true},
    {"bright_lead", "Bright Lead", "Brt Ld", 1.0f, K::toggle, G::lead, true},
    {"lows_lead", "Lows Lead", "Lows Ld", 0.5f, K::continuous, G::lead, true},
    {"mids_lead", "Mids Lead", "Mids Ld", 0.5f, K::continuous, G::lead, true},
    {"treble_lead", "Treble Lead", "Treb Ld", 0.5f, K::continuous, G::lead, true},
    {"presence_lead", "Presence Lead", "Pres Ld", 0.5f, K::continuous, G::lead, true},
    {"shape_lead", "Shape Lead", "Shp Ld", 1.0f, K::toggle, G::lead, true},
    {"volume_lead", "Volume Lead", "Vol Ld", 0.5f, K::continuous, G::lead, true},
    {"gain_rhythm", "Gain Rhythm", "Gain Rh", 0.5f, K::continuous, G::rhythm, true},
    {"mode_rhythm", "Mode Rhythm", "Mode Rh", 0.0f, K::toggle, G::rhythm, true},
    {"bright_rhythm", "Bright Rhythm", "Brt Rh", 0.0f, K::toggle, G::rhythm, true},
    {"lows_rhythm", "Lows Rhythm", "Lows Rh", 0.5f, K::continuous, G::rhythm, true},
    {"mids_rhythm", "Mids Rhythm", "Mids Rh", 0.5f, K::continuous, G::rhythm, true},
    {"treble_rhythm", "Treble Rhythm", "Treb Rh", 0.5f, K::continuous, G::rhythm, true},
    {"volume_rhythm", "Volume Rhythm", "Vol Rh", 0.5f, K::continuous, G::rhythm, true},
    {"gain_clean", "Gain Clean", "Gain Cl", 0.5f, K::continuous, G::clean, true},
    {"bright_clean", "Bright Clean", "Brt Cl", 0.0f, K::toggle, G::clean, true},
    {"lows_clean", "Lows Clean", "Lows Cl", 0.5f, K::continuous, G::clean, true},
    {"mids_clean", "Mids Clean", "Mids Cl", 0.5f, K::continuous, G::clean, true},
    {"treble_clean", "Treble Clean", "Treb Cl", 0.5f, K::continuous, G::clean, true},
    {"volume_clean", "Volume Clean", "Vol Cl", 0.5f, K::continuous, G::clean, true},
    {"plugin_mode", "Plugin Mode", "Mode", 0.0f, K::pluginMode, G::global, true},
    {"enabled", "Bypass", "Bypass", 0.0f, K::onOff, G::global, true},
    {"panel_view", "Panel View", "Panel", 0.0f, K::panelView, G::global, false},
    {"input_level", "Input Level", "Input", 0.5f, K::continuous, G::global, true},
    {"output_level", "Output Level", "Output", 0.5f, K::continuous, G::global, true},
    {"oversampling", "Oversampling", "Oversmp", 0.5f, K::oversampling, G::global, true},
    // Off by default: a session saved before the cabinet keeps its sound.
    {"cabinet", "Cabinet", "Cabinet", 0.0f, K::cabinet, G::global, true},
    // The player's setting, like the panel face: a host should not automate it.
    {"cabinet_lock", "Cabinet Lock", "CabLock", 0.0f, K::toggle, G::global, false},
    // Off by default, as in sessions saved before the gate.
    {"gate", "Gate", "Gate", 0.0f, K::continuous, G::global, true},
    {"gate_release", "Gate Release", "GateRel", 0.5f, K::continuous, G::global, true},
    // A setting of the player's interface, not of the sound: never automated,
    // and Off, the scale of sessions saved before it.
    {"input_calibration", "Input Calib", "InCal", 0.0f, K::calibration, G::global, false},
};

} // namespace

const ParameterInfo& ParameterTable::info(int32_t index)
{
    return table[index];
}

float ParameterTable::conform(int32_t index, float value)
{
    if (value != value)
        return 0.0f; // NaN
    switch (table[index].kind)
    {
    case ParameterKind::toggle:
        return value > 0.5f ? 1.0f : 0.0f;
    case ParameterKind::continuous:
        if (value > 1.0f)
            return 1.0f;
        return value >= 0.0f ? value : 0.0f;
    case ParameterKind::cabinet:
        return static_cast<float>(cabinetFor(value)) / static_cast<float>(userCabinet());
    case ParameterKind::calibration:
        return valueOfStep(index, ControlLaws::calibrationStep(value));
    default:
        return value;
    }
}

int ParameterTable::cabinetFor(float value)
{
    // The nearest step; NaN and values below 0 are Off.
    const float steps = static_cast<float>(userCabinet());
    if (!(value > 0.0f))
        return 0;
    return value >= 1.0f ? userCabinet() : static_cast<int>(value * steps + 0.5f);
}

int ParameterTable::userCabinet()
{
    return CabinetModels::count + 1;
}

const char* ParameterTable::cabinetName(int cabinet)
{
    if (cabinet == 0)
        return "Off";
    if (cabinet == userCabinet())
        return "User IR";
    return cabinet > 0 && cabinet <= CabinetModels::count ? CabinetModels::models[cabinet - 1].name : nullptr;
}

const char* ParameterTable::label(int32_t index, float value, OversamplingFactor inUse)
{
    switch (table[index].kind)
    {
    case ParameterKind::channel:
        // A negative or NaN value, which selects none, shows as Clean.
        switch (channelFor(value))
        {
        case ControlLaws::Channel::lead:
            return "Lead";
        case ControlLaws::Channel::rhythm:
            return "Rhythm";
        default:
            return "Clean";
        }
    case ParameterKind::pluginMode:
        if (value == 1.0f)
            return "Stereo";
        return value == 0.0f ? "Mono" : "Bypass";
    case ParameterKind::onOff:
        return value == 1.0f ? "ON" : "OFF";
    case ParameterKind::panelView:
        return value == 1.0f ? "BACK" : "FRONT";
    case ParameterKind::cabinet:
    {
        const int c = cabinetFor(value);
        if (c == userCabinet())
            return cabinetName(c);
        return c == 0 ? "Off" : CabinetModels::models[c - 1].shortName;
    }
    case ParameterKind::oversampling:
        switch (factorFor(value, inUse))
        {
        case OversamplingFactor::x2:
            return "2x";
        case OversamplingFactor::x8:
            return "8x";
        default:
            return "4x";
        }
    case ParameterKind::calibration:
        return ControlLaws::calibrationStep(value) == 0 ? "Off" : table[index].shortLabel;
    default:
        if (index == kGate && ControlLaws::gateOff(value))
            return "Off";
        return table[index].shortLabel;
    }
}

ControlLaws::Channel ParameterTable::channelFor(float value)
{
    return ControlLaws::channelFor(value);
}

bool ParameterTable::selectsFactor(float value)
{
    return ControlLaws::selectsFactor(value);
}

OversamplingFactor ParameterTable::factorFor(float value, OversamplingFactor otherwise)
{
    return ControlLaws::factorFor(value, otherwise);
}

float ParameterTable::valueOf(OversamplingFactor factor)
{
    return ControlLaws::valueOf(factor);
}

bool ParameterTable::isSwitch(int32_t index)
{
    return table[index].kind == ParameterKind::toggle || table[index].kind == ParameterKind::onOff;
}

int ParameterTable::positions(int32_t index)
{
    switch (table[index].kind)
    {
    case ParameterKind::channel:
    case ParameterKind::oversampling:
        return 3;
    case ParameterKind::pluginMode:
        return 2;
    case ParameterKind::cabinet:
        return userCabinet() + 1;
    case ParameterKind::calibration:
        return ControlLaws::calibrationSteps + 1;
    default:
        return 0;
    }
}

const char* ParameterTable::groupName(ParameterGroup group)
{
    switch (group)
    {
    case ParameterGroup::lead:
        return "Lead";
    case ParameterGroup::rhythm:
        return "Rhythm";
    case ParameterGroup::clean:
        return "Clean";
    default:
        return "Global";
    }
}

int ParameterTable::groupSize(ParameterGroup group)
{
    int n = 0;
    for (const ParameterInfo& p : table)
        n += p.group == group;
    return n;
}

namespace
{

const PlainChoice channelChoices[] = {{"Clean", 0.0f}, {"Rhythm", 1.0f}, {"Lead", 2.0f}};
const PlainChoice pluginModeChoices[] = {{"Mono", 0.0f}, {"Stereo", 1.0f}};
const PlainChoice faceChoices[] = {{"Front", 0.0f}, {"Back", 1.0f}};
const PlainChoice factorChoices[] = {{"2\u00d7", static_cast<float>(timesOf(OversamplingFactor::x2))},
                                     {"4\u00d7", static_cast<float>(timesOf(OversamplingFactor::x4))},
                                     {"8\u00d7", static_cast<float>(timesOf(OversamplingFactor::x8))}};

// Off, then the cabinets by name.
struct CabinetChoices
{
    static constexpr int most = 16;
    PlainChoice choices[most + 1];
    CabinetChoices()
    {
        for (int c = 0; c <= ParameterTable::userCabinet() && c <= most; ++c)
            choices[c] = {ParameterTable::cabinetName(c), static_cast<float>(c)};
    }
};

// A level's gain is 2v: 0 dB at the default 0.5, +6.02 dB at the top. The
// bottom of the plain range stands for the knob fully down (v = 0, silence).
constexpr float levelFloorDb = -60.0f;
constexpr float levelTopDb = 6.0206f; // 20 log10(2), rounded up to the display's precision
constexpr float knobScale = 10.0f;
// The lowest level text in dB; lower levels show as -inf.
constexpr double lowestShownDb = -300.0;

bool isLevel(int32_t index)
{
    return index == kInputLevel || index == kOutputLevel;
}

// The gate's threshold shows in dB, its lowest plain value standing for Off;
// its release in ms.
constexpr float gateOffDb = static_cast<float>(ControlLaws::gateLowestDb);
constexpr float gateSpanDb = static_cast<float>(ControlLaws::gateHighestDb - ControlLaws::gateLowestDb);
constexpr float msPerSecond = 1000.0f;
const double releaseRatio = ControlLaws::gateLongestRelease / ControlLaws::gateShortestRelease;

// The calibration's plain value is its level in dBu, one step below the
// lowest standing for Off, so that the steps run evenly.
constexpr float calibrationOffDbu =
    static_cast<float>(ControlLaws::calibrationLowestDbu - ControlLaws::calibrationStepDb);

float clamp01(float v)
{
    return v > 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f);
}

float gateFromDb(double db)
{
    return db <= gateOffDb ? 0.0f : clamp01(static_cast<float>((db - gateOffDb) / gateSpanDb));
}

float releaseFromMs(double ms)
{
    const double shortest = ControlLaws::gateShortestRelease * msPerSecond;
    return ms <= shortest ? 0.0f
                          : clamp01(static_cast<float>(std::log(ms / shortest) / std::log(releaseRatio)));
}

template <size_t N> void setChoices(PlainRange& range, PlainForm form, const PlainChoice (&choices)[N])
{
    range.form = form;
    range.choices = choices;
    range.numChoices = static_cast<int>(N);
    range.minimum = choices[0].value;
    range.maximum = choices[N - 1].value;
}

PlainRange describe(int32_t index)
{
    PlainRange range{PlainForm::knob, 0.0f, knobScale, 0.0f, nullptr, 0, nullptr, false};
    switch (table[index].kind)
    {
    case ParameterKind::continuous:
        if (isLevel(index))
        {
            range.form = PlainForm::level;
            range.minimum = levelFloorDb;
            range.maximum = levelTopDb;
            range.unit = "db";
        }
        else if (index == kGate)
        {
            range.form = PlainForm::level;
            range.minimum = gateOffDb;
            range.maximum = gateOffDb + gateSpanDb;
            range.unit = "db";
        }
        else if (index == kGateRelease)
        {
            range.minimum = static_cast<float>(ControlLaws::gateShortestRelease) * msPerSecond;
            range.maximum = static_cast<float>(ControlLaws::gateLongestRelease) * msPerSecond;
            range.unit = "ms";
            range.logarithmic = true; // 20 ms times 25 to the value
        }
        break;
    case ParameterKind::toggle:
    case ParameterKind::onOff:
        range.form = PlainForm::toggle;
        range.maximum = 1.0f;
        break;
    case ParameterKind::channel:
        setChoices(range, PlainForm::choice, channelChoices);
        break;
    case ParameterKind::pluginMode:
        setChoices(range, PlainForm::choice, pluginModeChoices);
        break;
    case ParameterKind::panelView:
        setChoices(range, PlainForm::toggle, faceChoices);
        break;
    case ParameterKind::oversampling:
        setChoices(range, PlainForm::choice, factorChoices);
        break;
    case ParameterKind::cabinet:
    {
        static const CabinetChoices cabinets;
        range.form = PlainForm::choice;
        range.choices = cabinets.choices;
        range.numChoices = ParameterTable::userCabinet() + 1;
        range.minimum = 0.0f;
        range.maximum = static_cast<float>(ParameterTable::userCabinet());
        break;
    }
    case ParameterKind::calibration:
        range.form = PlainForm::level;
        range.minimum = calibrationOffDbu;
        range.maximum = static_cast<float>(ControlLaws::calibrationDbu(ControlLaws::calibrationSteps));
        break;
    }
    range.defaultValue = ParameterTable::toPlain(index, table[index].defaultValue);
    return range;
}

// The level in dB of a value, unbounded below (-inf for 0).
double levelDb(float v)
{
    return 20.0 * std::log10(ControlLaws::levelGain(v));
}

bool equalsIgnoringCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// A number at the start of text, followed by nothing but blanks and the
// optional unit word.
bool readNumber(const char* text, const char* unit, double& number)
{
    char* end = nullptr;
    number = std::strtod(text, &end);
    if (end == text || !std::isfinite(number))
        return false;
    while (std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    if (unit != nullptr && std::strncmp(end, unit, std::strlen(unit)) == 0)
        end += std::strlen(unit);
    while (std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    return *end == '\0';
}

// The choice nearest a plain value; halfway between two, the upper one.
int nearestChoice(const PlainRange& range, float p)
{
    int s = 0;
    while (s + 1 < range.numChoices && p >= 0.5f * (range.choices[s].value + range.choices[s + 1].value))
        ++s;
    return s;
}

} // namespace

int ParameterTable::stepCount(int32_t index)
{
    switch (table[index].kind)
    {
    case ParameterKind::continuous:
        return 0;
    case ParameterKind::channel:
    case ParameterKind::oversampling:
        return 2;
    case ParameterKind::cabinet:
        return userCabinet();
    case ParameterKind::calibration:
        return ControlLaws::calibrationSteps;
    default:
        return 1;
    }
}

int ParameterTable::stepOf(int32_t index, float value)
{
    const float steps = static_cast<float>(stepCount(index));
    switch (table[index].kind)
    {
    case ParameterKind::continuous:
        return 0;
    case ParameterKind::channel:
    {
        const ControlLaws::Channel channel = channelFor(value);
        return channel == ControlLaws::Channel::none
                   ? 0
                   : static_cast<int>(ControlLaws::valueOf(channel) * steps);
    }
    case ParameterKind::oversampling:
        // Outside 0..1, the nearer end.
        return static_cast<int>(valueOf(factorFor(clamp01(value), OversamplingFactor::x4)) * steps);
    case ParameterKind::cabinet:
        return cabinetFor(value);
    case ParameterKind::calibration:
        return ControlLaws::calibrationStep(value);
    default:
        return value >= 0.5f ? 1 : 0;
    }
}

float ParameterTable::valueOfStep(int32_t index, int step)
{
    return static_cast<float>(step) / static_cast<float>(stepCount(index));
}

int ParameterTable::stepForClap(int32_t index, double hostValue)
{
    const int n = stepCount(index);
    if (!(hostValue > 0.0))
        return 0;
    return hostValue >= n ? n : static_cast<int>(hostValue);
}

double ParameterTable::clapValue(int32_t index, float value)
{
    return stepCount(index) == 0 ? value : stepOf(index, value);
}

float ParameterTable::fromClapValue(int32_t index, double hostValue)
{
    if (stepCount(index) != 0)
        return valueOfStep(index, stepForClap(index, hostValue));
    return std::isnan(hostValue) ? 0.0f : static_cast<float>(hostValue);
}

int ParameterTable::stepForVst3(int32_t index, double normalized)
{
    const int n = stepCount(index);
    const double held = normalized > 1.0 ? 1.0 : (normalized > 0.0 ? normalized : 0.0); // NaN gives 0
    return static_cast<int>(std::min(std::floor(held * (n + 1)), static_cast<double>(n)));
}

float ParameterTable::valueForVst3(int32_t index, double normalized)
{
    if (stepCount(index) == 0)
        return static_cast<float>(normalized > 1.0 ? 1.0 : (normalized > 0.0 ? normalized : 0.0));
    return valueOfStep(index, stepForVst3(index, normalized));
}

double ParameterTable::plainForVst3(int32_t index, double normalized)
{
    if (stepCount(index) != 0)
        return stepForVst3(index, normalized);
    return toPlain(index, valueForVst3(index, normalized));
}

double ParameterTable::fromPlainForVst3(int32_t index, double plain)
{
    if (std::isnan(plain))
        return 0.0;
    if (const int n = stepCount(index))
    {
        const double normalized = std::round(plain) / n;
        return normalized > 1.0 ? 1.0 : (normalized > 0.0 ? normalized : 0.0);
    }
    return fromPlain(index, static_cast<float>(plain));
}

const PlainRange& ParameterTable::plain(int32_t index)
{
    static const PerParameter<PlainRange> ranges(describe);
    return ranges[index];
}

float ParameterTable::toPlain(int32_t index, float v)
{
    switch (table[index].kind)
    {
    case ParameterKind::continuous:
        if (isLevel(index))
        {
            if (!(v > 0.0f))
                return levelFloorDb;
            const float db = static_cast<float>(20.0 * std::log10(2.0 * v));
            return db < levelFloorDb ? levelFloorDb : (db > levelTopDb ? levelTopDb : db);
        }
        if (index == kGate)
            return static_cast<float>(ControlLaws::gateThresholdDb(v));
        if (index == kGateRelease)
            return static_cast<float>(ControlLaws::gateReleaseSeconds(v)) * msPerSecond;
        return clamp01(v) * knobScale;
    case ParameterKind::channel:
        return static_cast<float>(stepOf(index, v));
    case ParameterKind::oversampling:
        return static_cast<float>(timesOf(factorFor(v, OversamplingFactor::x4)));
    case ParameterKind::toggle:
        return v > 0.5f ? 1.0f : 0.0f;
    case ParameterKind::cabinet:
        return static_cast<float>(cabinetFor(v));
    case ParameterKind::calibration:
    {
        const int step = ControlLaws::calibrationStep(v);
        return step == 0 ? calibrationOffDbu : static_cast<float>(ControlLaws::calibrationDbu(step));
    }
    default: // Plugin Mode, Bypass and Panel View take exactly 1
        return v == 1.0f ? 1.0f : 0.0f;
    }
}

float ParameterTable::fromPlain(int32_t index, float p)
{
    // As everywhere in the effect, a NaN counts as 0.
    if (std::isnan(p))
        return 0.0f;
    switch (table[index].kind)
    {
    case ParameterKind::continuous:
        if (isLevel(index))
        {
            if (p <= levelFloorDb)
                return 0.0f;
            return clamp01(static_cast<float>(0.5 * std::pow(10.0, p / 20.0)));
        }
        if (index == kGate)
            return gateFromDb(p);
        if (index == kGateRelease)
            return releaseFromMs(p);
        return clamp01(p / knobScale);
    case ParameterKind::channel:
    case ParameterKind::oversampling:
        return valueOfStep(index, nearestChoice(plain(index), p));
    case ParameterKind::cabinet:
        return conform(index, p / static_cast<float>(userCabinet()));
    case ParameterKind::calibration:
    {
        // The nearest step, Off at and below its plain value.
        const double steps = std::round((p - calibrationOffDbu) / ControlLaws::calibrationStepDb);
        const int n = ControlLaws::calibrationSteps;
        return valueOfStep(index, steps <= 0.0 ? 0 : (steps >= n ? n : static_cast<int>(steps)));
    }
    default: // switches, Plugin Mode, Bypass, Panel View
        return p > 0.5f ? 1.0f : 0.0f;
    }
}

void ParameterTable::formatValue(int32_t index, float value, char* text, size_t size, bool withUnit)
{
    if (text == nullptr || size == 0)
        return;
    const ParameterKind kind = table[index].kind;
    if (kind == ParameterKind::continuous && isLevel(index))
    {
        const float v = clamp01(conform(index, value));
        const double db = v > 0.0f ? levelDb(v) : -HUGE_VAL;
        // Far below any audible level the law's 1e-25 and the coarse floats
        // near 0 keep a text from reading back as the same text: those levels
        // show, and read, as -inf. The bound lies halfway between two texts.
        if (db >= lowestShownDb - 0.05)
        {
            // A level that rounds to 0.0 shows no sign: "-0.0 dB" would read
            // back as unity, which shows "0.0 dB".
            char digits[32];
            std::snprintf(digits, sizeof digits, "%.1f", db);
            std::snprintf(text, size, "%s%s", std::strcmp(digits, "-0.0") == 0 ? "0.0" : digits,
                          withUnit ? " dB" : "");
        }
        else
            std::snprintf(text, size, "-inf%s", withUnit ? " dB" : "");
    }
    else if (index == kGate)
    {
        if (ControlLaws::gateOff(value))
            std::snprintf(text, size, "Off");
        else
            std::snprintf(text, size, "%.1f%s", ControlLaws::gateThresholdDb(value), withUnit ? " dB" : "");
    }
    else if (index == kGateRelease)
    {
        // A tenth of a millisecond where it tells, whole ones from 100 up.
        const double ms = ControlLaws::gateReleaseSeconds(value) * msPerSecond;
        std::snprintf(text, size, ms < 99.95 ? "%.1f%s" : "%.0f%s", ms, withUnit ? " ms" : "");
    }
    else if (kind == ParameterKind::continuous)
        std::snprintf(text, size, "%.1f", static_cast<double>(toPlain(index, value)));
    else if (kind == ParameterKind::toggle)
        std::snprintf(text, size, "%s", value > 0.5f ? "On" : "Off");
    else if (kind == ParameterKind::cabinet)
        std::snprintf(text, size, "%s", cabinetName(cabinetFor(value)));
    else if (kind == ParameterKind::calibration)
    {
        const int step = ControlLaws::calibrationStep(value);
        if (step == 0)
            std::snprintf(text, size, "Off");
        else
            std::snprintf(text, size, "%+.1f%s", ControlLaws::calibrationDbu(step), withUnit ? " dBu" : "");
    }
    else
        std::snprintf(text, size, "%s", label(index, value, OversamplingFactor::x4));
}

const char* ParameterTable::unitText(int32_t index)
{
    // The description names units by the LV2 vocabulary ("db").
    if (table[index].kind == ParameterKind::calibration)
        return "dBu"; // not in the LV2 vocabulary
    const char* unit = plain(index).unit;
    if (unit == nullptr)
        return "";
    return std::strcmp(unit, "db") == 0 ? "dB" : unit; // "ms" is the same in both
}

bool ParameterTable::parseValue(int32_t index, const char* text, float& value)
{
    if (text == nullptr)
        return false;
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    const ParameterKind kind = table[index].kind;
    double number = 0.0;
    if (kind == ParameterKind::continuous && isLevel(index))
    {
        if (equalsIgnoringCase(text, "-inf") || equalsIgnoringCase(text, "-inf dB"))
        {
            value = 0.0f;
            return true;
        }
        if (!readNumber(text, "dB", number))
            return false;
        value = clamp01(static_cast<float>(0.5 * std::pow(10.0, number / 20.0)));
        return true;
    }
    if (index == kGate)
    {
        if (equalsIgnoringCase(text, "off"))
        {
            value = 0.0f;
            return true;
        }
        if (!readNumber(text, "dB", number))
            return false;
        value = gateFromDb(number);
        return true;
    }
    if (index == kGateRelease)
    {
        if (!readNumber(text, "ms", number))
            return false;
        value = releaseFromMs(number);
        return true;
    }
    if (kind == ParameterKind::calibration)
    {
        if (equalsIgnoringCase(text, "off"))
        {
            value = 0.0f;
            return true;
        }
        if (!readNumber(text, "dBu", number))
            return false;
        value = fromPlain(index, static_cast<float>(number));
        return true;
    }
    if (kind == ParameterKind::continuous)
    {
        if (!readNumber(text, nullptr, number))
            return false;
        value = clamp01(static_cast<float>(number / knobScale));
        return true;
    }
    // Names of the choices, the texts formatValue writes, or a plain number.
    const int steps = stepCount(index);
    for (int s = 0; s <= steps; ++s)
    {
        const float v = static_cast<float>(s) / static_cast<float>(steps);
        char shown[32];
        formatValue(index, v, shown, sizeof(shown));
        const PlainRange& range = plain(index);
        if (equalsIgnoringCase(text, shown) ||
            (range.choices != nullptr && equalsIgnoringCase(text, range.choices[s].label)))
        {
            value = v;
            return true;
        }
    }
    if (!readNumber(text, nullptr, number))
        return false;
    value = fromPlain(index, static_cast<float>(number));
    return true;
}

bool ParameterTable::formatHostValue(uint32_t id, double hostValue, float (*toValue)(int32_t, double),
                                     char* text, size_t size, bool withUnit)
{
    if (!isValidId(id) || text == nullptr || size == 0)
        return false;
    const int32_t index = static_cast<int32_t>(id);
    formatValue(index, toValue(index, hostValue), text, size, withUnit);
    return true;
}

bool ParameterTable::parseHostValue(uint32_t id, const char* text, double (*toHost)(int32_t, float),
                                    double& hostValue)
{
    const int32_t index = static_cast<int32_t>(id);
    float value = 0.0f;
    if (!isValidId(id) || !parseValue(index, text, value))
        return false;
    hostValue = toHost(index, value);
    return true;
}

int32_t ParameterTable::findSymbol(const char* symbol)
{
    for (int32_t i = 0; symbol != nullptr && i < kNumParameters; ++i)
        if (std::strcmp(table[i].symbol, symbol) == 0)
            return i;
    return -1;
}
