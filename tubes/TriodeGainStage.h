#pragma once

#include "tubes/CouplingHighPass.h"
#include "tubes/GridLowPass.h"
#include "tubes/SplineTable.h"
#include "tubes/StageComponents.h"
#include "tubes/TubeSelector.h"

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Common part of the three triode stage topologies: tube model, component
// values, operating point, the plate-current table on the AC load line, the
// stage's RC filters and the grid-conduction law.
//
//            B+
//            |
//            Rp
//            |
//            +-- plate -- series R --||--+-- to the next grid
//            |                       C   |
//  in --Rg-- grid (triode)             load R
//            |                           |
//            Rk (|| Ck)                 gnd
//            |
//           gnd
//
// A topology hands its small-signal law (output impedance, gain, AC load)
// to the constructor, which derives everything else from it. The class has no virtual operations; the engine
// calls each topology's processSample on its concrete type, and the stage's
// filters through the small operations below (filterInput, couple, take).
class TriodeGainStage
{
  protected:
    // A stage's values in groups: derived from the components, its filters,
    // its tables and its signal state.
    struct Derived
    {
        double inverseGridResistor = 0.0;
        double acLoadResistance = 0.0;
        double conductionThreshold = 0.0;
        double gain = 0.0;
        double outputImpedance = 0.0;
        double cathodeImpedance = 0.0;
        double inputCapacitance = 0.0;
        double outputDivider = 0.0;
        double gridRangeTop = 0.0;
        double relaxationFactor = 0.0;
    };
    struct Filters
    {
        CouplingHighPass coupling;
        GridLowPass input;
        // Present only when hasPlate (plateCapacitor > 0); otherwise its
        // coefficient is 1 and it passes its input through.
        GridLowPass plate;
        bool hasPlate = false;
    };
    struct Tables
    {
        SplineTable plateCurrent;
        SplineTable cathode;
        SplineTable gridCurrent;
        SplineTable transfer;
    };
    struct Signal
    {
        double cathodeVoltage = 0.0;
        double gridCurrent = 0.0;
    };

  public:
    TriodeGainStage(const TriodeGainStage&) = delete;
    TriodeGainStage& operator=(const TriodeGainStage&) = delete;

    // The component values as given to the constructor (current values of
    // any that were changed since), and the current rate.
    const StageComponents& components() const noexcept { return parts; }

    // New rate: recomputes filter coefficients and cathodeImpedance; no state
    // and no table changes.
    void setSampleRate(double rate) noexcept;

    // Replaces the grid resistor and re-derives the input low-pass for it at
    // the stage's rate; the filter's state is kept.
    void setGridResistor(double resistance) noexcept;

    // Wiring. The grid loads the coupling filter that feeds it while it
    // conducts; this stage's own coupling filter feeds a grid through
    // seriesResistance.
    void setGridConduction(bool enabled) noexcept { conductionWired = enabled; }
    void feedGridThrough(double seriesResistance) noexcept
    {
        filters.coupling.setGridSeriesResistance(seriesResistance);
    }

    // The filters around the kernel, one sample each.
    inline double filterInput(double x) noexcept { return filters.input.processInput(x); }
    // The plate through the output divider and the coupling filter.
    inline double couple(double y) noexcept
    {
        return filters.coupling.processOutput(y * derived.outputDivider);
    }
    // The plate through the coupling filter, for a load the next block
    // divides itself.
    inline double coupleUndivided(double y) noexcept { return filters.coupling.processOutput(y); }
    inline double filterPlate(double y) noexcept { return filters.plate.processInput(y); }

    // What the next grid does to this stage's coupling filter.
    inline void take(const GridLoad& load) noexcept { filters.coupling.take(load); }
    void releaseCoupling() noexcept { filters.coupling.release(); }

    // Grid voltage under conduction, the positive root of
    //   (a - Vg) / Rg = 1.5e-4 u (u + 1),  u = Vg - vk,
    // for input a in front of the grid resistor and cathode voltage vk.
    inline double gridVoltage(double a, double vk) const noexcept
    {
        const double Rg = parts.gridResistor;
        return (std::sqrt((240000.0 * a + 120000.0 + 9.0 * Rg - 240000.0 * vk) * Rg + 4e8) *
                    0.16666666666666666 -
                3333.333333333333 + (vk - 0.5) * Rg) *
               derived.inverseGridResistor;
    }

    // The load of this grid at vgk with grid current ig, for the coupling
    // filter that feeds it: none unless conduction is enabled and vgk > 0.
    inline GridLoad conductionLoad(double vgk, double ig) const noexcept
    {
        GridLoad load;
        if (conductionWired && vgk > 0.0)
            load = GridLoad{GridLoad::conduct, vgk, ig};
        return load;
    }

    // The load of this grid when it does not conduct.
    inline GridLoad releaseLoad() const noexcept
    {
        GridLoad load;
        if (conductionWired)
            load.kind = GridLoad::release;
        return load;
    }

    // The stage's signal state as one value: its low-passes' outputs, the
    // coupling capacitor's charge, the cathode voltage and the grid current.
    // Coefficients and the coupling filter's conduction are not part of it.
    struct State
    {
        double input = 0.0;
        double plate = 0.0;
        CouplingHighPass::State coupling;
        double cathodeVoltage = 0.0;
        double gridCurrent = 0.0;
    };
    State state() const noexcept
    {
        return {filters.input.state(), filters.plate.state(), filters.coupling.state(), signal.cathodeVoltage,
                signal.gridCurrent};
    }
    void setState(const State& s) noexcept
    {
        filters.input.setState(s.input);
        filters.plate.setState(s.plate);
        filters.coupling.setState(s.coupling);
        signal.cathodeVoltage = s.cathodeVoltage;
        signal.gridCurrent = s.gridCurrent;
    }

    // Everything of a running stage that signals, settings and the rate
    // change, as one value: what a stage copied from the same components
    // needs to go on exactly as its source (its wiring aside).
    struct Snapshot
    {
        double sampleRate;
        double cathodeImpedance;
        Filters filters;
        Signal signal;
        bool gridConductionEnabled;
    };
    Snapshot snapshot() const noexcept
    {
        return {parts.sampleRate, derived.cathodeImpedance, filters, signal, conductionWired};
    }
    void restore(const Snapshot& s) noexcept
    {
        parts.sampleRate = s.sampleRate;
        derived.cathodeImpedance = s.cathodeImpedance;
        filters = s.filters;
        signal = s.signal;
        conductionWired = s.gridConductionEnabled;
    }

    // True when every signal state is a finite number.
    bool isFinite() const noexcept;

    // Point solvers on the triode curve (both called with vpkStart 0, step 100).
    double solvePlateVoltage(double vgk, double targetCurrent, double vpkStart, double step) const noexcept;
    double loadLineCurrent(double vgk, double vpkStart, double step) const noexcept;

    // Read-only views.
    const std::string& tubeName() const noexcept { return name; }
    const Triode& tube() const noexcept { return *model; }
    const TubeSelector& tubes() const noexcept { return tubeSelector; }
    double sampleRate() const noexcept { return parts.sampleRate; }
    bool gridConductionEnabled() const noexcept { return conductionWired; }

    double gain() const noexcept { return derived.gain; }
    double outputImpedance() const noexcept { return derived.outputImpedance; }
    double outputDivider() const noexcept { return derived.outputDivider; }
    double cathodeImpedance() const noexcept { return derived.cathodeImpedance; }
    double inputCapacitance() const noexcept { return derived.inputCapacitance; }
    double acLoadResistance() const noexcept { return derived.acLoadResistance; }
    double inverseGridResistor() const noexcept { return derived.inverseGridResistor; }
    double conductionThreshold() const noexcept { return derived.conductionThreshold; }
    double gridRangeTop() const noexcept { return derived.gridRangeTop; }
    double relaxationFactor() const noexcept { return derived.relaxationFactor; }

    // Operating point and AC load line Vpk = (I - intercept) * slope.
    struct OperatingPoint
    {
        double plateVoltage = 0.0;
        double plateCurrent = 0.0;
        double acLoadLineSlope = 0.0;
        double acLoadLineIntercept = 0.0;
    };
    const OperatingPoint& operatingPoint() const noexcept { return point; }

    const GridLowPass& inputFilter() const noexcept { return filters.input; }
    const CouplingHighPass& couplingFilter() const noexcept { return filters.coupling; }
    const GridLowPass& plateFilter() const noexcept { return filters.plate; }
    bool hasPlateFilter() const noexcept { return filters.hasPlate; }

    const SplineTable& plateCurrentTable() const noexcept { return tables.plateCurrent; }
    const SplineTable& cathodeTable() const noexcept { return tables.cathode; }
    const SplineTable& gridCurrentTable() const noexcept { return tables.gridCurrent; }
    const SplineTable& transferTable() const noexcept { return tables.transfer; }

    double cathodeVoltage() const noexcept { return signal.cathodeVoltage; }
    double gridCurrent() const noexcept { return signal.gridCurrent; }

  protected:
    // What a topology's own formulas give for its components and tube.
    struct SmallSignal
    {
        double outputImpedance;
        double gain;
        double acLoadResistance;
    };
    using SmallSignalLaw = SmallSignal (*)(const StageComponents&, const Triode&);

    // A topology's construction: its small-signal values by law, then the
    // Miller capacitance, filters and operating point. A new stage tabulates
    // its plate current; a copy shares every table of tableSource, which it
    // has in common with its source since the tables depend only on the
    // components. An unknown tube name falls back to ECC83 (tubeName keeps
    // the given name), so that a stage always has a model.
    TriodeGainStage(SmallSignalLaw law, std::string tubeName, const StageComponents& c,
                    const TriodeGainStage* tableSource);
    ~TriodeGainStage() = default;

    // The small-signal values, the output divider across the load (series +
    // load resistor) and the cathode impedance.
    void setSmallSignal(const SmallSignal& v) noexcept;

    // Common part of buildTables: cathode and grid-current tables and the
    // conduction threshold; the topology then builds its transfer table.
    void buildCommonTables(double relaxation);

    // The transfer table over [lo, lo + (n - 1) step], one sample of
    // transfer(x) each.
    template <class Transfer> void tabulateTransfer(double lo, double step, int n, Transfer transfer);

    void updateInputCapacitance() noexcept;

    // Rk || Ck at the stage's rate.
    void updateCathodeImpedance() noexcept
    {
        derived.cathodeImpedance =
            parts.cathodeResistor / (parts.cathodeResistor * parts.cathodeCapacitor * parts.sampleRate + 1.0);
    }

    // The grid under input x on the static curve: returns vg, and in ig the
    // grid current, zero up to the conduction threshold.
    double gridUnder(double x, double& ig) const noexcept
    {
        ig = 0.0;
        if (x > derived.conductionThreshold)
        {
            ig = tables.gridCurrent.lookup(x);
            x = x - parts.gridResistor * ig;
        }
        return x;
    }

    // inputs, with the current rate
    StageComponents parts;
    Derived derived;
    Filters filters;
    Tables tables;
    Signal signal;

  private:
    // Table builders, each storing its table in the stage.
    void buildPlateCurrentTable(double lo, double hi, double step);
    void buildCathodeTable(double lo, double hi, double step);
    void buildGridCurrentTable(double lo, double hi, double step);
    void findConductionThreshold() noexcept;

    void shareTablesOf(const TriodeGainStage& source);
    void createFilters() noexcept;
    void computeOperatingPoint() noexcept;

    // One step of the grid-conduction solution used by the grid-current table.
    double gridIteration(double a) noexcept;

    TubeSelector tubeSelector;
    std::string name;
    Triode* model = nullptr;
    OperatingPoint point;
    bool conductionWired = false;
};

template <class Transfer>
void TriodeGainStage::tabulateTransfer(double lo, double step, int n, Transfer transfer)
{
    auto xsArray = std::make_shared<std::vector<double>>(n);
    auto ysArray = std::make_shared<std::vector<double>>(n);
    double* xs = xsArray->data();
    double* ys = ysArray->data();
    double a = lo;
    for (int i = 0; i < n; ++i)
    {
        xs[i] = a;
        ys[i] = transfer(a);
        a += step;
    }
    tables.transfer = SplineTable(std::move(ysArray), step, n, std::move(xsArray));
}
