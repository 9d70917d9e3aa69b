#include "vst3/Vst3Parameters.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace Vst3Parameters
{
namespace
{

// The level's gain is 2v; below this the display reads -inf.
constexpr double levelFloorDb = -120.0;

bool isLevel(int32_t index)
{
    return index == kInputLevel || index == kOutputLevel;
}

// Choice names by step, or null for parameters without names.
const char* const* choiceNames(int32_t index)
{
    static const char* const channel[] = {"Clean", "Rhythm", "Lead"};
    static const char* const mode[] = {"Mono", "Stereo"};
    static const char* const onOff[] = {"Off", "On"};
    static const char* const face[] = {"Front", "Back"};
    static const char* const factor[] = {"2x", "4x", "8x"};
    switch (ParameterTable::info(index).kind)
    {
    case ParameterKind::channel:
        return channel;
    case ParameterKind::pluginMode:
        return mode;
    case ParameterKind::toggle:
    case ParameterKind::onOff:
        return onOff;
    case ParameterKind::panelView:
        return face;
    case ParameterKind::oversampling:
        return factor;
    default:
        return nullptr;
    }
}

double clamp01(double v)
{
    return v > 1.0 ? 1.0 : (v > 0.0 ? v : 0.0); // NaN gives 0
}

int32_t stepOf(int32_t index, double normalized)
{
    const int32_t n = stepCount(index);
    // Round half down, so that 0.5 leaves a switch off as the effect itself does.
    const double s = std::ceil(clamp01(normalized) * n - 0.5);
    return static_cast<int32_t>(s < 0.0 ? 0.0 : s);
}

} // namespace

int32_t stepCount(int32_t index)
{
    if (!ParameterTable::isValid(index))
        return 0;
    switch (ParameterTable::info(index).kind)
    {
    case ParameterKind::channel:
    case ParameterKind::oversampling:
        return 2;
    case ParameterKind::continuous:
        return 0;
    default:
        return 1;
    }
}

const char* units(int32_t index)
{
    return isLevel(index) ? "dB" : "";
}

bool isList(int32_t index)
{
    return stepCount(index) == 2 || (ParameterTable::isValid(index) && index == kPluginMode);
}

float effectValue(int32_t index, double normalized)
{
    const int32_t n = stepCount(index);
    if (n == 0)
        return static_cast<float>(clamp01(normalized));
    return static_cast<float>(stepOf(index, normalized)) / static_cast<float>(n);
}

double toPlain(int32_t index, double normalized)
{
    if (!ParameterTable::isValid(index))
        return 0.0;
    if (stepCount(index) != 0)
        return stepOf(index, normalized);
    const double v = clamp01(normalized);
    if (isLevel(index))
        return v > 0.0 ? std::fmax(20.0 * std::log10(2.0 * v), levelFloorDb) : levelFloorDb;
    return 10.0 * v;
}

double fromPlain(int32_t index, double plain)
{
    if (!ParameterTable::isValid(index) || plain != plain)
        return 0.0;
    if (const int32_t n = stepCount(index))
        return clamp01(std::round(plain) / n);
    if (isLevel(index))
        return plain <= levelFloorDb ? 0.0 : clamp01(std::pow(10.0, plain / 20.0) / 2.0);
    return clamp01(plain / 10.0);
}

void format(int32_t index, double normalized, char* text, size_t size)
{
    if (text == nullptr || size == 0)
        return;
    text[0] = '\0';
    if (!ParameterTable::isValid(index))
        return;
    if (const char* const* names = choiceNames(index))
        std::snprintf(text, size, "%s", names[stepOf(index, normalized)]);
    else if (isLevel(index))
    {
        const double db = toPlain(index, normalized);
        if (db <= levelFloorDb)
            std::snprintf(text, size, "-inf");
        else
            std::snprintf(text, size, "%.1f", db);
    }
    else
        std::snprintf(text, size, "%.1f", toPlain(index, normalized));
}

bool parse(int32_t index, const char* text, double& normalized)
{
    if (text == nullptr || !ParameterTable::isValid(index))
        return false;
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    if (const char* const* names = choiceNames(index))
        for (int32_t s = 0; s <= stepCount(index); ++s)
            if (strcasecmp(text, names[s]) == 0)
            {
                normalized = static_cast<double>(s) / stepCount(index);
                return true;
            }
    if (isLevel(index) && strncasecmp(text, "-inf", 4) == 0)
    {
        normalized = 0.0;
        return true;
    }
    char* end = nullptr;
    const double plain = std::strtod(text, &end);
    if (end == text || !std::isfinite(plain))
        return false;
    while (std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    if (*end != '\0' && !(isLevel(index) && strcasecmp(end, "dB") == 0))
        return false;
    normalized = fromPlain(index, plain);
    return true;
}

} // namespace Vst3Parameters
