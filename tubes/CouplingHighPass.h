#pragma once

#include <cmath>

// First-order RC high-pass between a stage's output and the next grid:
//
//   y[n] = (x[n] - x[n-1] + y[n-1]) * k,   k = RC / (RC + T)
//
// While the next grid conducts, its grid-cathode path lies in parallel with
// the load resistor and the capacitor charges through less resistance (take).
//
// What a conducting or released grid does to the coupling filter that feeds
// it, as its stage's kernel finds it for one sample: nothing, release, or
// conduct with the grid-cathode voltage and the grid current. The chain hands
// it to that filter (CouplingHighPass::take).
struct GridLoad
{
    enum Kind : unsigned char
    {
        none,
        release,
        conduct
    };
    Kind kind = none;
    double vgk = 0.0; // V
    double ig = 0.0;  // A
};

class CouplingHighPass
{
  public:
    // Smallest grid current taken as conduction: below it vgk / ig could
    // overflow, and a zero or negative current (a spline overshoot of the
    // grid-current table) has no resistance at all.
    static constexpr double minimumGridCurrent = 1e-25;

    // The next grid's load: while it conducts, the capacitor charges through
    // the grid path (series resistance + vgk / ig) in parallel with its load.
    inline void take(const GridLoad& load) noexcept
    {
        if (load.kind == GridLoad::release)
        {
            if (loaded)
                loaded = false;
            return;
        }
        if (load.kind != GridLoad::conduct)
            return;
        if (!(load.ig > minimumGridCurrent))
        {
            loaded = false;
            return;
        }
        loaded = true;
        const double rGrid = rGridSeries + load.vgk / load.ig + 1e-25;
        const double rCharge = rLoad * rGrid / (rLoad + rGrid) + 1e-25 + rSource;
        chargeResistance = rCharge;
        kConduction = rCharge * C / (T + rCharge * C);
    }

    // Back to the plain coefficient until the next grid conducts again.
    void release() noexcept { loaded = false; }

    CouplingHighPass() noexcept = default;

    // R = sourceResistance + loadResistance. presetInput presets the input
    // the capacitor is charged to.
    CouplingHighPass(double rate, double sourceResistance, double loadResistance, double capacitance,
                     double presetInput = 0.0) noexcept
        : R(sourceResistance + loadResistance), C(capacitance), rSource(sourceResistance),
          rLoad(loadResistance), charge{presetInput, 0.0}
    {
        updateSampleRate(rate);
    }

    // The series resistance from the coupling node to the grid this filter
    // feeds, when that grid can conduct.
    void setGridSeriesResistance(double r) noexcept { rGridSeries = r; }

    // Both coefficients follow the rate: the conduction one for the charge
    // resistance the next grid last set, so a filter left conducting never
    // keeps a coefficient of the old rate.
    void updateSampleRate(double rate) noexcept
    {
        T = 1.0 / rate;
        k = R * C / (T + R * C);
        if (chargeResistance > 0.0)
            kConduction = chargeResistance * C / (T + chargeResistance * C);
    }

    // The charge of the capacitor as one value: the last input and output.
    struct State
    {
        double previousInput = 0.0;
        double previousOutput = 0.0;
    };
    const State& state() const noexcept { return charge; }
    void setState(const State& s) noexcept { charge = s; }

    // With the plain coefficient whatever the next grid does: for filters
    // whose output drives no grid (a follower's own, a bright divider's).
    inline double processPlain(double x) noexcept
    {
        const double y = (x - charge.previousInput + charge.previousOutput) * k + 1e-25;
        charge.previousInput = x;
        charge.previousOutput = y;
        return y;
    }

    inline double processOutput(double x) noexcept
    {
        const double y =
            (x - charge.previousInput + charge.previousOutput) * (loaded ? kConduction : k) + 1e-25;
        charge.previousInput = x;
        charge.previousOutput = y;
        return y;
    }

    // True when its states and its conduction coefficient are finite numbers.
    bool isFinite() const noexcept;

    double period() const noexcept { return T; }
    double coefficient() const noexcept { return k; }
    bool conducting() const noexcept { return loaded; }
    double conductionCoefficient() const noexcept { return kConduction; }
    double capacitance() const noexcept { return C; }
    double sourceResistance() const noexcept { return rSource; }
    double loadResistance() const noexcept { return rLoad; }
    double gridSeriesResistance() const noexcept { return rGridSeries; }

  private:
    // inputs
    double R = 0.0;           // ohm
    double C = 0.0;           // F
    double rSource = 0.0;     // ohm
    double rLoad = 0.0;       // ohm
    double rGridSeries = 0.0; // coupling node to the next grid, ohm
    // coefficients
    double T = 1.0; // period, s
    double k = 0.0;
    bool loaded = false; // the next grid conducts: kConduction applies
    double kConduction = 0.0;
    double chargeResistance = 0.0; // behind kConduction, ohm
    // state
    State charge;
};

inline bool CouplingHighPass::isFinite() const noexcept
{
    return std::isfinite(charge.previousInput) && std::isfinite(charge.previousOutput) &&
           std::isfinite(kConduction);
}
