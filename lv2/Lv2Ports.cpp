#include "lv2/Lv2Ports.h"

#include <cmath>

namespace Lv2Ports
{
namespace
{

const AudioPort audioPorts[4] = {
    {"in_l", "In L", true},
    {"in_r", "In R", true},
    {"out_l", "Out L", false},
    {"out_r", "Out R", false},
};

// A port shows the parameter's plain value, except that Bypass is turned
// round into the host's enable switch (1 processes).
ControlPort describe(int32_t parameter)
{
    const ParameterInfo& info = ParameterTable::info(parameter);
    const PlainRange& plain = ParameterTable::plain(parameter);
    ControlPort port{info.symbol, info.name,     Form::knob,       plain.minimum, plain.maximum,
                     0.0f,        plain.choices, plain.numChoices, plain.unit,    info.automatable};
    switch (plain.form)
    {
    case PlainForm::knob:
        break;
    case PlainForm::level:
        port.form = Form::level;
        break;
    case PlainForm::toggle:
        port.form = Form::toggle;
        break;
    case PlainForm::choice:
        port.form = Form::enumeration;
        break;
    }
    if (parameter == kBypass)
    {
        port.form = Form::enabled;
        port.name = "Enabled";
    }
    port.defaultValue = portValue(parameter, info.defaultValue);
    return port;
}

} // namespace

const AudioPort& audio(uint32_t port)
{
    return audioPorts[port];
}

const ControlPort& control(int32_t parameter)
{
    static const PerParameter<ControlPort> ports(describe);
    return ports[parameter];
}

float parameterValue(int32_t parameter, float p)
{
    if (parameter == kBypass)
        return std::isnan(p) || p > 0.5f ? 0.0f : 1.0f; // the enable switch: 1 processes
    return ParameterTable::fromPlain(parameter, p);
}

float portValue(int32_t parameter, float v)
{
    if (parameter == kBypass)
        return v == 1.0f ? 0.0f : 1.0f;
    return ParameterTable::toPlain(parameter, v);
}

} // namespace Lv2Ports
