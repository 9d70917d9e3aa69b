#pragma once

#include "tone/GainNetwork.h"
#include "tone/generated/LeadGainNetworkPolynomials.h"

// Gain potentiometer of the Lead channel between the first stage (source
// resistance Rs, shunted by about 487 kΩ, then 470 kΩ bridged by 2.2 nF) and the
// Lead second stage's grid (470 kΩ grid resistor, input capacitance Ci). The
// 1 nF bright capacitor bridges the potentiometer's upper section, so its
// effect grows as Gain is turned down and vanishes at Gain 1. Order 3.
struct LeadGainCircuit
{
    using Polynomials = LeadGainNetworkPolynomials;
    static constexpr double brightCapacitor = 1e-9; // farads
    static constexpr double defaultBright = 1.0;
};
using LeadGainNetwork = GainNetwork<LeadGainCircuit>;
