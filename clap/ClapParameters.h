// How the CLAP plug-in presents the parameter table: a continuous parameter
// keeps its normalised value (0..1, the VST 2.4 value); a stepped one counts
// its steps 0..n, step s standing for the normalised value s / n. Texts are
// the table's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/ParameterTable.h"

namespace ClapParameters
{

// Steps of a parameter, as the table counts them: 0 continuous; Channel and
// Oversampling 2; switches, Plugin Mode, Bypass and Panel View 1.
int stepCount(int32_t index);

// A host value (a step for a stepped parameter, taken by CLAP's rule) as the
// normalised value the core takes: step / stepCount. Every path that takes a
// host value (events, texts) goes through it.
float toNormalised(int32_t index, double value);
// The host value of a normalised value: its step, or the value itself.
double fromNormalised(int32_t index, float value);

// Display text of a host value, and the host value of a text (the table's
// texts); false for a text that names no value.
void format(int32_t index, double value, char* text, size_t size);
bool parse(int32_t index, const char* text, double& value);

} // namespace ClapParameters
