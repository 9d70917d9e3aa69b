#pragma once

#include "tone/generated/CleanGainNetworkPolynomials.h"
#include "tone/generated/LeadGainNetworkPolynomials.h"
#include "tone/generated/RhythmGainNetworkPolynomials.h"
#include "tubes/StageComponents.h"

// The amplifier's circuit by name: each stage's parts, the resistors between
// the stages, the bright dividers and the per-channel parts. ChannelBlocks
// builds the three channels from it; the stage tests and benchmarks take
// their stages from it. A grid resistance that depends on the output
// impedance of an earlier stage is a function of that impedance. Parts that
// belong to a tone circuit's netlist are read from its generated header.
//
// Clean:  input, cleanGain, second, cleanDivider, driver + follower,
//         cleanTone, output + follower
// Rhythm: input, rhythmGain, second, rhythm divider of the mode,
//         rhythmDriver + follower, rhythmTone, output + follower
// Lead:   input, leadGain, leadSecond, leadThird, driver + follower,
//         leadTone, output + follower
namespace AmpCircuit
{
constexpr const char* tube = "ECC83";

// a || b
constexpr double parallel(double a, double b) noexcept
{
    return 1.0 / (1.0 / a + 1.0 / b);
}

// The input stage, shared by the channels; its load stands for the gain
// networks behind it. Its cathode capacitor is the channel's (below).
constexpr StageComponents input = StageComponents{}
                                      .supply(351)
                                      .plate(220000)
                                      .cathode(1800)
                                      .bypass(1e-06)
                                      .grid(78000)
                                      .load(324014.89)
                                      .coupling(4.7e-08);
constexpr double cleanInputBypass = 2.3e-05;
constexpr double rhythmInputBypass = 1e-06;
constexpr double leadInputBypass = 1e-06;

// The gain networks' potentiometer, and the leak from the Clean and Rhythm
// second grid to ground (the gain networks' load).
constexpr double gainPotentiometer = 500000.0;
constexpr double secondGridLeak = CleanGainNetworkPolynomials::loadResistor;
static_assert(secondGridLeak == RhythmGainNetworkPolynomials::loadResistor);

// The Lead second grid sits behind the Lead gain network's grid resistor.
constexpr double leadSecondGridResistor = LeadGainNetworkPolynomials::gridResistor;
// The driver grids sit 220 kOhm behind their coupling node.
constexpr double driverGridResistor = 220000.0;

// Bright dividers: 2.2 MOhm over the bottom resistor, 120 pF across the top.
constexpr double dividerTop = 2200000.0;
constexpr double brightCapacitor = 1.2e-10;
constexpr double cleanDividerBottom = 287000.0;
constexpr double rhythmDividerBottomOff = 287000.0;
constexpr double rhythmDividerBottomOn = 2200000.0;

// Clean and Rhythm second stage: the bright divider is its series resistor
// and load.
constexpr StageComponents second = StageComponents{}
                                       .supply(351)
                                       .plate(120000)
                                       .cathode(2200)
                                       .bypass(1e-06)
                                       .series(dividerTop)
                                       .load(cleanDividerBottom)
                                       .coupling(2.2e-08);
constexpr double secondRelaxation = 1.0;
inline double secondGrid(double inputImpedance) noexcept
{
    return parallel(parallel(inputImpedance, input.loadResistor), secondGridLeak);
}

// Lead second stage, its output divided by 470 kOhm over 1 MOhm.
constexpr StageComponents leadSecond = StageComponents{}
                                           .supply(354)
                                           .plate(120000)
                                           .cathode(1800)
                                           .bypass(1e-06)
                                           .series(470000)
                                           .load(1000000)
                                           .coupling(2.2e-08);
inline double leadSecondGrid(double inputImpedance) noexcept
{
    return parallel(inputImpedance, input.loadResistor) + leadSecondGridResistor;
}
// The share of the load under the series resistor, which the next grid sees.
constexpr double leadSecondShare = 0.6802721088435374;
static_assert(leadSecondShare ==
              leadSecond.loadResistor / (leadSecond.loadResistor + leadSecond.seriesResistor));

// Lead third stage, unbypassed, with a plate capacitor.
constexpr StageComponents leadThird =
    StageComponents{}.supply(354).plate(120000).cathode(39000).load(287000).coupling(2.2e-08).plateFilter(
        4.7e-10);
constexpr double leadThirdRelaxation = 0.025;
inline double leadThirdGrid(double leadSecondImpedance) noexcept
{
    return parallel(leadSecondImpedance + leadSecond.seriesResistor, leadSecond.loadResistor);
}

// The driver stage of Clean and Lead; the Rhythm drivers are copies of it
// behind the Rhythm divider of their mode.
constexpr StageComponents driver =
    StageComponents{}.supply(352).plate(120000).cathode(1800).bypass(1e-06).load(1e9);
inline double driverGrid(double leadThirdImpedance) noexcept
{
    return parallel(leadThirdImpedance, leadThird.loadResistor) + driverGridResistor;
}
inline double rhythmDriverGrid(double leadSecondImpedance, double dividerBottom) noexcept
{
    return parallel(leadSecondImpedance + dividerTop, dividerBottom) + driverGridResistor;
}

// The driver's cathode follower, its grid on the driver's plate.
constexpr StageComponents driverFollower =
    StageComponents{}.supply(352).cathode(120000).grid(driver.plateResistor).load(60000).coupling(1e-06);
constexpr double driverFollowerRelaxation = 0.02;

// The output stage and its cathode follower.
constexpr StageComponents output =
    StageComponents{}.supply(352).plate(220000).cathode(2200).bypass(1e-06).grid(95671.51).load(1e9);
constexpr double outputRelaxation = 1.0;
constexpr StageComponents outputFollower = StageComponents{}
                                               .supply(352)
                                               .cathode(122200)
                                               .bypass(1e-06)
                                               .grid(output.plateResistor)
                                               .load(250000)
                                               .coupling(1e-07);
constexpr double outputFollowerRelaxation = 0.025;
} // namespace AmpCircuit
