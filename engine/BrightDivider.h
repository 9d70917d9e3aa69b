#pragma once

#include "tubes/CouplingHighPass.h"

// Volume divider R1 over R2 with a bright capacitor C across R1, driven from
// a source resistance Rs:
//
//   in --+-- R1 --+-- out        out = k2 x + highpass(k1 x)
//        |        |              k1 = R1 / (R1 + R2), k2 = R2 / (R1 + R2)
//        +-- C ---+              high-pass R = Rs + R2, capacitance C
//                 R2
//                gnd
//
// At low frequencies the divider passes k2 of the signal; at high ones the
// capacitor adds the k1 share back.
class BrightDivider
{
  public:
    BrightDivider() noexcept = default;
    BrightDivider(double top, double bottom, double source, double capacitance, double rate) noexcept
        : k1(top / (top + bottom)), k2(bottom / (top + bottom)), highPass(rate, source, bottom, capacitance)
    {
    }

    // Only the high-pass coefficient depends on the rate; its states stay.
    void updateSampleRate(double rate) noexcept { highPass.updateSampleRate(rate); }

    inline double process(double x) noexcept
    {
        const double h = highPass.processPlain(k1 * x);
        return k2 * x + h;
    }

    // The divider's state is its capacitor's charge.
    using State = CouplingHighPass::State;
    const State& state() const noexcept { return highPass.state(); }
    void setState(const State& s) noexcept { highPass.setState(s); }
    bool isFinite() const noexcept { return highPass.isFinite(); }

    double topShare() const noexcept { return k1; }
    double bottomShare() const noexcept { return k2; }
    double sourceResistance() const noexcept { return highPass.sourceResistance(); }

  private:
    double k1 = 0.0;
    double k2 = 0.0;
    // Only its plain coefficient is used.
    CouplingHighPass highPass;
};
