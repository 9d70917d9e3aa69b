// How the 28 parameters appear to a VST3 host: step counts, units, display
// text and its parsing, plain values, and the value the effect takes for a
// normalised host value. Normalised values are the VST 2.4 values; a stepped
// parameter of n steps takes the values s / n.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/ParameterTable.h"

namespace Vst3Parameters
{

// 0 continuous; 1 for switches, Plugin Mode, Bypass and Panel View; 2 for
// Channel and Oversampling.
int32_t stepCount(int32_t index);
const char* units(int32_t index);
// Shown as a list of named choices.
bool isList(int32_t index);

// The effect's value for a host value: clamped to 0..1 (NaN counts as 0);
// a stepped parameter of n steps takes step min(n, floor(v (n + 1))), as
// VST3 converts, and the effect gets step / n.
float effectValue(int32_t index, double normalized);

// Display text without the unit (hosts add it): "5.0" for knobs, "-3.0"
// for levels (dB), names for choices.
void format(int32_t index, double normalized, char* text, size_t size);
// Accepts what format writes, and plain numbers; false for anything else.
bool parse(int32_t index, const char* text, double& normalized);

// Knobs 0..10, levels dB, choices and switches their step number.
double toPlain(int32_t index, double normalized);
double fromPlain(int32_t index, double plain);

} // namespace Vst3Parameters
