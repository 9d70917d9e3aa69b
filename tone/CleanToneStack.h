#pragma once

#include "tone/FourKnobToneStack.h"
#include "tone/generated/CleanToneStackPolynomials.h"

// Tone controls and volume of the Clean channel: 250 kΩ treble, 1 MΩ bass and
// 25 kΩ middle potentiometers behind a 22 nF coupling capacitor, 150 pF treble
// capacitor, then the 500 kΩ volume potentiometer loaded by 470 kΩ. Order 4;
// N(s) has a double zero at DC.
using CleanToneStack = FourKnobToneStack<CleanToneStackPolynomials>;
