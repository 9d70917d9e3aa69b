#pragma once

// First-order RC high-pass between a stage's output and the next grid:
//
//   y[n] = (x[n] - x[n-1] + y[n-1]) * k,   k = RC / (RC + T)
//
// While the next grid conducts, its grid-cathode path lies in parallel with
// the load resistor and the capacitor charges through less resistance; the
// next stage then sets `conducting` and a matching conductionCoefficient.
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
            if (conducting)
                conducting = false;
            return;
        }
        if (load.kind != GridLoad::conduct)
            return;
        if (!(load.ig > minimumGridCurrent))
        {
            conducting = false;
            return;
        }
        conducting = true;
        const double rGrid = gridSeriesResistance + load.vgk / load.ig + 1e-25;
        const double rCharge = loadResistance * rGrid / (loadResistance + rGrid) + 1e-25 + sourceResistance;
        chargeResistance = rCharge;
        conductionCoefficient = rCharge * C / (T + rCharge * C);
    }

    CouplingHighPass() noexcept = default;

    // R = sourceResistance + loadResistance. previousInput presets the input
    // the capacitor is charged to.
    CouplingHighPass(double rate, double sourceResistance_, double loadResistance_, double capacitance,
                     double presetInput = 0.0) noexcept
        : previousInput(presetInput), R(sourceResistance_ + loadResistance_), C(capacitance),
          sourceResistance(sourceResistance_), loadResistance(loadResistance_)
    {
        updateSampleRate(rate);
    }

    // Both coefficients follow the rate: the conduction one for the charge
    // resistance the next grid last set, so a filter left conducting never
    // keeps a coefficient of the old rate.
    void updateSampleRate(double rate) noexcept
    {
        sampleRate = rate;
        T = 1.0 / sampleRate;
        coefficient = R * C / (T + R * C);
        if (chargeResistance > 0.0)
            conductionCoefficient = chargeResistance * C / (T + chargeResistance * C);
    }

    // The charge of the capacitor as one value: the last input and output.
    struct State
    {
        double previousInput = 0.0;
        double previousOutput = 0.0;
    };
    State state() const noexcept { return {previousInput, previousOutput}; }
    void setState(const State& s) noexcept
    {
        previousInput = s.previousInput;
        previousOutput = s.previousOutput;
    }

    // With the plain coefficient whatever the next grid does: for filters
    // whose output drives no grid (a follower's own, a bright divider's).
    inline double processPlain(double x) noexcept
    {
        const double y = (x - previousInput + previousOutput) * coefficient + 1e-25;
        previousInput = x;
        previousOutput = y;
        return y;
    }

    inline double processOutput(double x) noexcept
    {
        const double y =
            (x - previousInput + previousOutput) * (conducting ? conductionCoefficient : coefficient) + 1e-25;
        previousInput = x;
        previousOutput = y;
        return y;
    }

    double sampleRate = 1.0;
    double T = 1.0; // period, s
    double coefficient = 0.0;
    bool conducting = false;
    double conductionCoefficient = 0.0;
    double chargeResistance = 0.0; // behind conductionCoefficient, ohm
    double previousInput = 0.0;
    double previousOutput = 0.0;
    double R = 0.0;                    // ohm
    double C = 0.0;                    // F
    double sourceResistance = 0.0;     // ohm
    double loadResistance = 0.0;       // ohm
    double gridSeriesResistance = 0.0; // coupling node to the next grid, ohm
};
