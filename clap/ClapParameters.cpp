#include "clap/ClapParameters.h"

#include <cmath>

namespace ClapParameters
{

int stepCount(int32_t index)
{
    return ParameterTable::stepCount(index);
}

int stepOf(int32_t index, double value)
{
    // CLAP takes a stepped parameter's value as an integer by a cast, which
    // truncates: 1.9 is step 1. Held to the steps there are; NaN is step 0.
    const int n = stepCount(index);
    if (!(value > 0.0))
        return 0;
    return value >= n ? n : static_cast<int>(value);
}

float toNormalised(int32_t index, double value)
{
    if (std::isnan(value))
        value = 0.0;
    const int n = stepCount(index);
    if (n == 0)
        return static_cast<float>(value);
    return static_cast<float>(stepOf(index, value)) / static_cast<float>(n);
}

double fromNormalised(int32_t index, float value)
{
    const int n = stepCount(index);
    if (n == 0)
        return value;
    // Channel as its plain value (0, 1, 2), Oversampling by the factor it selects; the
    // others are exactly 0 or 1 for the host, nearest step otherwise.
    switch (ParameterTable::info(index).kind)
    {
    case ParameterKind::channel:
        return ParameterTable::toPlain(index, value);
    case ParameterKind::oversampling:
        return value <= 0.0f ? 0.0 : value >= 1.0f ? 2.0 : 1.0;
    case ParameterKind::cabinet:
        return ParameterTable::cabinetFor(value);
    default:
        return value >= 0.5f ? 1.0 : 0.0;
    }
}

void format(int32_t index, double value, char* text, size_t size)
{
    ParameterTable::formatValue(index, toNormalised(index, value), text, size);
}

bool parse(int32_t index, const char* text, double& value)
{
    float normalised = 0.0f;
    if (!ParameterTable::parseValue(index, text, normalised))
        return false;
    value = fromNormalised(index, normalised);
    return true;
}

} // namespace ClapParameters
