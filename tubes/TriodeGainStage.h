#pragma once

#include "tubes/CouplingHighPass.h"
#include "tubes/GridLowPass.h"
#include "tubes/SplineTable.h"
#include "tubes/StageComponents.h"
#include "tubes/TubeSelector.h"

#include <cmath>
#include <string>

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
// A topology's constructor fills the small-signal values (outputImpedance,
// gain, outputDivider, cathodeImpedance, acLoadResistance) and then calls
// completeConstruction(). The class has no virtual operations; the engine
// calls each topology's processSample on its concrete type.
class TriodeGainStage
{
  public:
    TriodeGainStage(const TriodeGainStage&) = delete;
    TriodeGainStage& operator=(const TriodeGainStage&) = delete;

    // The component values as given to the constructor (current values of
    // any that were changed since).
    StageComponents components() const noexcept;

    // Rate change: the engine writes sampleRate first. Recomputes filter
    // coefficients and cathodeImpedance; no state and no table changes.
    void updateSampleRate() noexcept;

    // Replaces the grid resistor and re-derives the input low-pass for it at
    // the stage's rate; the filter's state is kept.
    void setGridResistor(double resistance) noexcept;

    // Grid voltage under conduction, the positive root of
    //   (a - Vg) / Rg = 1.5e-4 u (u + 1),  u = Vg - vk,
    // for input a in front of the grid resistor and cathode voltage vk.
    inline double gridVoltage(double a, double vk) const noexcept
    {
        const double Rg = gridResistor;
        return (std::sqrt((240000.0 * a + 120000.0 + 9.0 * Rg - 240000.0 * vk) * Rg + 4e8) *
                    0.16666666666666666 -
                3333.333333333333 + (vk - 0.5) * Rg) *
               inverseGridResistor;
    }

    // The load of this grid at vgk with grid current ig, for the coupling
    // filter that feeds it: none unless conduction is enabled and vgk > 0.
    inline GridLoad conductionLoad(double vgk, double ig) const noexcept
    {
        GridLoad load;
        if (gridConductionEnabled && vgk > 0.0)
            load = GridLoad{GridLoad::conduct, vgk, ig};
        return load;
    }

    // The load of this grid when it does not conduct.
    inline GridLoad releaseLoad() const noexcept
    {
        GridLoad load;
        if (gridConductionEnabled)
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
        return {inputFilter.y, plateFilter.y, couplingFilter.state(), cathodeVoltage, gridCurrent};
    }
    void setState(const State& s) noexcept
    {
        inputFilter.y = s.input;
        plateFilter.y = s.plate;
        couplingFilter.setState(s.coupling);
        cathodeVoltage = s.cathodeVoltage;
        gridCurrent = s.gridCurrent;
    }

    // Everything of a running stage that signals, settings and the rate
    // change, as one value: what a stage copied from the same components
    // needs to go on exactly as its source (its wiring aside).
    struct Snapshot
    {
        double sampleRate;
        double cathodeImpedance;
        GridLowPass inputFilter;
        CouplingHighPass couplingFilter;
        GridLowPass plateFilter;
        bool hasPlateFilter;
        double cathodeVoltage;
        double gridCurrent;
        bool gridConductionEnabled;
    };
    Snapshot snapshot() const noexcept
    {
        return {sampleRate,     cathodeImpedance, inputFilter, couplingFilter,       plateFilter,
                hasPlateFilter, cathodeVoltage,   gridCurrent, gridConductionEnabled};
    }
    void restore(const Snapshot& s) noexcept
    {
        sampleRate = s.sampleRate;
        cathodeImpedance = s.cathodeImpedance;
        inputFilter = s.inputFilter;
        couplingFilter = s.couplingFilter;
        plateFilter = s.plateFilter;
        hasPlateFilter = s.hasPlateFilter;
        cathodeVoltage = s.cathodeVoltage;
        gridCurrent = s.gridCurrent;
        gridConductionEnabled = s.gridConductionEnabled;
    }

    // Point solvers on the triode curve (both called with vpkStart 0, step 100).
    double solvePlateVoltage(double vgk, double targetCurrent, double vpkStart, double step) const noexcept;
    double loadLineCurrent(double vgk, double vpkStart, double step) const noexcept;

    // Table builders, each storing its table in the stage.
    void buildPlateCurrentTable(double lo, double hi, double step);
    void buildCathodeTable(double lo, double hi, double step);
    void buildGridCurrentTable(double lo, double hi, double step);
    void findConductionThreshold() noexcept;

    double gridRangeTop = 0.0;
    bool gridConductionEnabled = false;
    double sampleRate = 0.0;
    TubeSelector tubeSelector;
    std::string tubeName;
    Triode* model = nullptr;

    // components
    double supplyVoltage = 0.0;     // B+, V
    double plateResistor = 0.0;     // Rp, ohm
    double cathodeResistor = 0.0;   // Rk, ohm
    double cathodeCapacitor = 0.0;  // Ck, F
    double gridResistor = 0.0;      // Rg, ohm
    double strayCapacitance = 0.0;  // F
    double loadResistor = 0.0;      // ohm
    double seriesResistor = 0.0;    // ohm
    double couplingCapacitor = 0.0; // F
    double plateCapacitor = 0.0;    // F

    // derived values
    double inverseGridResistor = 0.0;
    double acLoadResistance = 0.0;
    double conductionThreshold = 0.0;
    double gain = 0.0;
    double outputImpedance = 0.0;
    double cathodeImpedance = 0.0;
    double inputCapacitance = 0.0;
    double outputDivider = 0.0;

    // filters
    CouplingHighPass couplingFilter;
    GridLowPass inputFilter;
    // Present only when hasPlateFilter (plateCapacitor > 0); otherwise its
    // coefficient is 1 and it passes its input through.
    GridLowPass plateFilter;
    bool hasPlateFilter = false;

    // operating point and AC load line Vpk = (I - intercept) * slope
    double quiescentPlateVoltage = 0.0;
    double quiescentPlateCurrent = 0.0;
    double acLoadLineSlope = 0.0;
    double acLoadLineIntercept = 0.0;

    SplineTable plateCurrentTable;
    SplineTable cathodeTable;
    SplineTable gridCurrentTable;
    SplineTable transferTable;

    double relaxationFactor = 0.0;

    // state
    double cathodeVoltage = 0.0;
    double gridCurrent = 0.0;

  protected:
    // Common construction, steps before the topology's values. An unknown
    // tube name falls back to ECC83 (tubeName keeps the given name), so that
    // a stage always has a model.
    TriodeGainStage(std::string name, const StageComponents& c);
    ~TriodeGainStage() = default;

    // Miller capacitance, filters, operating point and, unless the caller
    // takes the plate-current table from a source stage, that table.
    void completeConstruction(bool tabulatePlateCurrent);

    // Common part of buildTables: cathode and grid-current tables and the
    // conduction threshold; the topology then builds its transfer table.
    void buildCommonTables(double relaxation);

    // Copy-construction part shared by the unbypassed and follower stages.
    void shareTablesOf(const TriodeGainStage& source);

    void createFilters() noexcept;
    void computeOperatingPoint() noexcept;
    void updateInputCapacitance() noexcept;

    // One step of the grid-conduction solution used by the grid-current table.
    double gridIteration(double a) noexcept;
};
