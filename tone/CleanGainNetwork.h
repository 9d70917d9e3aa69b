#pragma once

#include "tone/GainNetwork.h"
#include "tone/generated/CleanGainNetworkPolynomials.h"

// Gain potentiometer of the Clean channel between the first stage (source
// resistance Rs) and the second stage's grid (input capacitance Ci), behind a
// 940 kΩ / 39 kΩ divider. The source node carries 970 kΩ and a 470 kΩ branch in
// series with a second section that tracks the potentiometer's upper section.
// The 470 pF bright capacitor bridges one 470 kΩ series resistor, so Bright
// acts at every Gain setting. Order 2.
struct CleanGainCircuit
{
    using Polynomials = CleanGainNetworkPolynomials;
    static constexpr double brightCapacitor = 4.7e-10; // farads
    static constexpr double defaultBright = 0.0;
};
using CleanGainNetwork = GainNetwork<CleanGainCircuit>;
