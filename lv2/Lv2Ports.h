// How the plug-in's parameters appear as LV2 control ports: their indices,
// and the one mapping between a port value and the normalised value that the
// effect takes. A port shows the parameter's plain value (the description's
// form, range and choices, which the TTL generator writes), except that
// Bypass is turned round into the host's enable switch (1 processes). The TTL
// generator, the DSP adapter and the UI all read this, so the description,
// the sound and the panel agree.
#pragma once

#include <cmath>
#include <cstdint>

#include "shell/ParameterTable.h"

namespace Lv2Ports
{

constexpr uint32_t audioInLeft = 0;
constexpr uint32_t audioInRight = 1;
constexpr uint32_t audioOutLeft = 2;
constexpr uint32_t audioOutRight = 3;
// Parameters up to Gate Release are ports firstParameter + i; those added
// since come after the output ports, so that no port of a saved session moves
// (portOf gives every parameter's port).
constexpr uint32_t firstParameter = 4;
constexpr int32_t firstLaterParameter = kInputCalibration;
constexpr uint32_t latency = firstParameter + firstLaterParameter;
// Atom sequences of patch messages: the host sets the cabinet file through
// the first, the plug-in tells the file in use through the second.
constexpr uint32_t atomControl = latency + 1;
constexpr uint32_t atomNotify = latency + 2;
// 1 while the gate is closed, for the panel's lamp.
constexpr uint32_t gateClosed = latency + 3;
constexpr uint32_t laterParameters = latency + 4;
// The meters, for the UI: the input's and the output's peak (full scale 1)
// and 1 after an input sample at full scale, each held a tenth of a second
// or more (MeterHold). A parameter added later needs a port after these.
constexpr uint32_t inputPeak = laterParameters + (kNumParameters - firstLaterParameter);
static_assert(inputPeak == 41, "the meters' ports stay where saved sessions have them");
constexpr uint32_t outputPeak = inputPeak + 1;
constexpr uint32_t clipped = inputPeak + 2;
constexpr uint32_t count = inputPeak + 3;

inline uint32_t portOf(int32_t parameter)
{
    return parameter < firstLaterParameter
               ? firstParameter + static_cast<uint32_t>(parameter)
               : laterParameters + static_cast<uint32_t>(parameter - firstLaterParameter);
}

// The parameter of a control port, or -1 for another port.
inline int32_t parameterOf(uint32_t port)
{
    if (port >= firstParameter && port < latency)
        return static_cast<int32_t>(port - firstParameter);
    if (port >= laterParameters && port < laterParameters + (kNumParameters - firstLaterParameter))
        return firstLaterParameter + static_cast<int32_t>(port - laterParameters);
    return -1;
}

// The normalised value a port value gives parameter `parameter`: the value
// the effect receives, whatever a host writes to the port (NaN, out of range,
// between two choices).
inline float parameterValue(int32_t parameter, float portValue)
{
    if (parameter == kBypass)
        return std::isnan(portValue) || portValue > 0.5f ? 0.0f : 1.0f;
    return ParameterTable::fromPlain(parameter, portValue);
}

// The port value that shows a normalised value; parameterValue of it is the
// value again for every value the editor or a program can hold, up to float
// rounding of knob and level positions.
inline float portValue(int32_t parameter, float parameterValue)
{
    if (parameter == kBypass)
        return parameterValue == 1.0f ? 0.0f : 1.0f;
    return ParameterTable::toPlain(parameter, parameterValue);
}

inline float defaultValue(int32_t parameter)
{
    return portValue(parameter, ParameterTable::info(parameter).defaultValue);
}

// The port's name: the parameter's, but the enable switch is "Enabled".
inline const char* name(int32_t parameter)
{
    return parameter == kBypass ? "Enabled" : ParameterTable::info(parameter).name;
}

} // namespace Lv2Ports
