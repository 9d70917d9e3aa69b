#pragma once

#include "tone/SectionShares.h"
#include "tone/ToneCircuit.h"

// Tone controls and volume of a channel with Lows, Mids, Treble and Volume:
// 250 kΩ treble, 1 MΩ bass and 25 kΩ middle potentiometers and the 500 kΩ
// volume potentiometer, in the network of the generated Polynomials. Order 4.
template <class Polynomials>
class FourKnobToneStack : public ToneCircuit<FourKnobToneStack<Polynomials>, 4, 4>
{
    using Base = ToneCircuit<FourKnobToneStack<Polynomials>, 4, 4>;

  public:
    using typename Base::Coefficients;
    using typename Base::Controls;

    enum Control
    {
        Lows,
        Mids,
        Treble,
        Volume
    };

    static constexpr double glideKeep = 0.999;
    static constexpr double glideTake = 0.001;

    FourKnobToneStack(int oversampling, double processRate) noexcept
        : Base(oversampling, processRate, defaults)
    {
    }

    // Targets as tapered fractions (0 … 1); the glide starts at once.
    void setControls(double lows, double mids, double treble, double volume) noexcept
    {
        this->storeTargets({lows, mids, treble, volume});
    }

    void analogCoefficients(const Controls& controls, Coefficients& n, Coefficients& d) const noexcept
    {
        const double L = controls[Lows], M = controls[Mids], T = controls[Treble], V = controls[Volume];
        typename Polynomials::Values v;
        v.trebleUpper = potSection(1.0 - T) * 250000.0;
        v.trebleLower = potSection(T) * 250000.0;
        v.bass = potSection(L) * 1000000.0;
        v.middleUpper = potSection(1.0 - M) * 25000.0;
        v.middleLower = potSection(M) * 25000.0;
        v.volumeUpper = potSection(1.0 - V) * 500000.0;
        v.volumeLower = potSection(V) * 500000.0;
        Polynomials::evaluate(v, n, d);
    }

    // Lows, Mids, Treble and Volume at the middle of their knobs, tapered.
    static constexpr Controls defaults{0.2857142857142857, 0.5, 0.5, 0.15384615384615385};
};
