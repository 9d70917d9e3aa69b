#pragma once

#include "tone/GainNetworkValues.h"
#include "tone/SectionShares.h"
#include "tone/ToneCircuit.h"

// A channel's gain potentiometer between the first stage (source resistance
// Rs) and the next stage's grid (input capacitance Ci), with its bright
// capacitor: the network of Circuit's generated Polynomials, Circuit naming
// the bright capacitor (farads) and the Bright switch's default.
template <class Circuit>
class GainNetwork : public ToneCircuit<GainNetwork<Circuit>, Circuit::Polynomials::order, 2>,
                    public GainNetworkValues
{
    using Base = ToneCircuit<GainNetwork<Circuit>, Circuit::Polynomials::order, 2>;

  public:
    using typename Base::Coefficients;
    using typename Base::Controls;

    enum Control
    {
        Gain,
        Bright
    };

    static constexpr double glideKeep = 0.999;
    static constexpr double glideTake = 0.001;
    static constexpr double brightCapacitor = Circuit::brightCapacitor;

    // sourceResistance and potResistance in ohms, inputCapacitance in farads;
    // read once, here. Negative or non-finite values fall back to 0 (and to
    // 500 kΩ for the potentiometer).
    GainNetwork(int oversampling, double processRate, double sourceResistance, double potResistance,
                double inputCapacitance) noexcept
        : Base(oversampling, processRate, defaults),
          GainNetworkValues(sourceResistance, potResistance, inputCapacitance)
    {
    }

    // Gain as a tapered fraction, Bright as the switch value (0 or 1).
    void setControls(double gain, double bright) noexcept { this->storeTargets({gain, bright}); }

    void analogCoefficients(const Controls& controls, Coefficients& n, Coefficients& d) const noexcept
    {
        const double g = controls[Gain], b = controls[Bright];
        typename Circuit::Polynomials::Values v;
        v.Rs = Rs;
        v.Ra = potSection(1.0 - g) * R;
        v.Rb = potSection(g) * R;
        v.Cb = switchedShare(b) * brightCapacitor;
        v.Ci = Ci;
        Circuit::Polynomials::evaluate(v, n, d);
    }

    static constexpr Controls defaults{0.15384615384615385, Circuit::defaultBright};
};
