#include "vst3/Vst3Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The texts, units and plain values come from the parameter description;
// what is VST3's own is that a stepped parameter's plain value is its step
// number (hosts derive the range from it), and that text leaves the unit to
// the host.
namespace Vst3Parameters
{
namespace
{

double clamp01(double v)
{
    return v > 1.0 ? 1.0 : (v > 0.0 ? v : 0.0); // NaN gives 0
}

} // namespace

int32_t stepCount(int32_t index)
{
    return ParameterTable::isValid(index) ? ParameterTable::stepCount(index) : 0;
}

const char* units(int32_t index)
{
    // The description names units by the LV2 vocabulary ("db").
    const char* unit = ParameterTable::isValid(index) ? ParameterTable::plain(index).unit : nullptr;
    return unit != nullptr && std::strcmp(unit, "db") == 0 ? "dB" : "";
}

bool isList(int32_t index)
{
    return ParameterTable::isValid(index) && ParameterTable::plain(index).form == PlainForm::choice;
}

float effectValue(int32_t index, double normalized)
{
    if (stepCount(index) == 0)
        return static_cast<float>(clamp01(normalized));
    return ParameterTable::valueOfStep(index, ParameterTable::stepForVst3(index, normalized));
}

double toPlain(int32_t index, double normalized)
{
    if (!ParameterTable::isValid(index))
        return 0.0;
    if (stepCount(index) != 0)
        return ParameterTable::stepForVst3(index, normalized);
    return ParameterTable::toPlain(index, effectValue(index, normalized));
}

double fromPlain(int32_t index, double plain)
{
    if (!ParameterTable::isValid(index) || std::isnan(plain))
        return 0.0;
    if (const int32_t n = stepCount(index))
        return clamp01(std::round(plain) / n);
    return ParameterTable::fromPlain(index, static_cast<float>(plain));
}

void format(int32_t index, double normalized, char* text, size_t size)
{
    if (text == nullptr || size == 0)
        return;
    text[0] = '\0';
    if (!ParameterTable::isValid(index))
        return;
    ParameterTable::formatValue(index, effectValue(index, normalized), text, size);
    // "-6.0 dB" becomes "-6.0": the host adds the unit.
    const char* unit = units(index);
    const size_t length = std::strlen(text), unitLength = std::strlen(unit);
    if (unitLength > 0 && length > unitLength + 1 && std::strcmp(text + length - unitLength, unit) == 0 &&
        text[length - unitLength - 1] == ' ')
        text[length - unitLength - 1] = '\0';
}

bool parse(int32_t index, const char* text, double& normalized)
{
    float value = 0.0f;
    if (text == nullptr || !ParameterTable::isValid(index) || !ParameterTable::parseValue(index, text, value))
        return false;
    normalized = value;
    return true;
}

} // namespace Vst3Parameters
