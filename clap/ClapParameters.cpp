#include "clap/ClapParameters.h"

#include <cmath>

namespace ClapParameters
{

int stepCount(int32_t index)
{
    return ParameterTable::stepCount(index);
}

float toNormalised(int32_t index, double value)
{
    if (std::isnan(value))
        value = 0.0;
    if (stepCount(index) == 0)
        return static_cast<float>(value);
    return ParameterTable::valueOfStep(index, ParameterTable::stepForClap(index, value));
}

double fromNormalised(int32_t index, float value)
{
    if (stepCount(index) == 0)
        return value;
    return ParameterTable::stepOf(index, value);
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
