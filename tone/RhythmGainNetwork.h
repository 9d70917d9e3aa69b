#pragma once

#include "tone/GainNetwork.h"
#include "tone/generated/RhythmGainNetworkPolynomials.h"

// Gain potentiometer of the Rhythm channel between the first stage (source
// resistance Rs, shunted by about 487 kΩ) and the second stage's grid (input
// capacitance Ci). The 470 pF bright capacitor bridges the 470 kΩ series
// resistor, so Bright acts at every Gain setting. Order 2.
struct RhythmGainCircuit
{
    using Polynomials = RhythmGainNetworkPolynomials;
    static constexpr double brightCapacitor = 4.7e-10; // farads
    static constexpr double defaultBright = 0.0;
};
using RhythmGainNetwork = GainNetwork<RhythmGainCircuit>;
