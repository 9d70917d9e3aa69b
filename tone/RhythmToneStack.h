#pragma once

#include "tone/FourKnobToneStack.h"
#include "tone/generated/RhythmToneStackPolynomials.h"

// Tone controls and volume of the Rhythm channel: the Clean network with a
// 470 pF treble capacitor; the volume potentiometer hangs behind a 470 kΩ /
// 470 kΩ divider and is loaded by 470 kΩ. Order 4.
using RhythmToneStack = FourKnobToneStack<RhythmToneStackPolynomials>;
