#include "clap/ClapParameters.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace ClapParameters
{

namespace
{

bool isLevel(int32_t index)
{
    return index == kInputLevel || index == kOutputLevel;
}

// Names of the steps of a stepped parameter; null past the last.
const char* stepName(int32_t index, int step)
{
    static const char* const channels[] = {"Clean", "Rhythm", "Lead"};
    static const char* const modes[] = {"Mono", "Stereo"};
    static const char* const faces[] = {"Front", "Back"};
    static const char* const factors[] = {"2x", "4x", "8x"};
    static const char* const offOn[] = {"Off", "On"};
    if (step < 0 || step > stepCount(index))
        return nullptr;
    switch (ParameterTable::info(index).kind)
    {
    case ParameterKind::channel:
        return channels[step];
    case ParameterKind::pluginMode:
        return modes[step];
    case ParameterKind::panelView:
        return faces[step];
    case ParameterKind::oversampling:
        return factors[step];
    default:
        return offOn[step];
    }
}

} // namespace

int stepCount(int32_t index)
{
    switch (ParameterTable::info(index).kind)
    {
    case ParameterKind::continuous:
        return 0;
    case ParameterKind::channel:
    case ParameterKind::oversampling:
        return 2;
    default:
        return 1;
    }
}

float toNormalised(int32_t index, double value)
{
    if (std::isnan(value))
        value = 0.0;
    const int n = stepCount(index);
    if (n == 0)
        return static_cast<float>(value);
    const double step = std::round(value < 0.0 ? 0.0 : value > n ? n : value);
    return static_cast<float>(step / n);
}

double fromNormalised(int32_t index, float value)
{
    const int n = stepCount(index);
    if (n == 0)
        return value;
    // Channel by its ranges, Oversampling by the factor it selects; the
    // others are exactly 0 or 1 for the host, nearest step otherwise.
    switch (ParameterTable::info(index).kind)
    {
    case ParameterKind::channel:
        return value < 0.25f ? 0.0 : value < 0.75f ? 1.0 : 2.0;
    case ParameterKind::oversampling:
        return value <= 0.0f ? 0.0 : value >= 1.0f ? 2.0 : 1.0;
    default:
        return value >= 0.5f ? 1.0 : 0.0;
    }
}

void format(int32_t index, double value, char* text, size_t size)
{
    if (text == nullptr || size == 0)
        return;
    if (stepCount(index) > 0)
    {
        const double step = fromNormalised(index, toNormalised(index, value));
        std::snprintf(text, size, "%s", stepName(index, static_cast<int>(step)));
    }
    else if (isLevel(index))
    {
        // The plain gain is twice the value: 0.5 is 0 dB.
        const double v = toNormalised(index, value);
        if (v <= 0.0)
            std::snprintf(text, size, "-inf dB");
        else
            std::snprintf(text, size, "%.1f dB", 20.0 * std::log10(2.0 * (v > 1.0 ? 1.0 : v)));
    }
    else
    {
        const double v = toNormalised(index, value); // a NaN reads as 0
        std::snprintf(text, size, "%.1f", 10.0 * (v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v));
    }
}

bool parse(int32_t index, const char* text, double& value)
{
    if (text == nullptr)
        return false;
    while (*text == ' ')
        ++text;
    if (const int n = stepCount(index))
    {
        for (int s = 0; s <= n; ++s)
            if (strcasecmp(text, stepName(index, s)) == 0)
            {
                value = s;
                return true;
            }
    }
    char* end = nullptr;
    double number = std::strtod(text, &end);
    if (end == text)
        return false;
    while (*end == ' ')
        ++end;
    if (isLevel(index))
    {
        if (*end != '\0' && strcasecmp(end, "dB") != 0)
            return false;
        if (std::isnan(number))
            return false;
        const double v = number == -INFINITY ? 0.0 : 0.5 * std::pow(10.0, number / 20.0);
        value = v > 1.0 ? 1.0 : v;
        return true;
    }
    if (*end != '\0' || !std::isfinite(number))
        return false;
    if (const int n = stepCount(index))
    {
        // A step number; a factor such as "8" for Oversampling is named by its text.
        if (number < 0.0 || number > n)
            return false;
        value = std::round(number);
        return true;
    }
    // Knobs read 0 to 10.
    value = number < 0.0 ? 0.0 : number > 10.0 ? 1.0 : number / 10.0;
    return true;
}

} // namespace ClapParameters
