#pragma once

#include "tubes/HotPath.h"
#include "tubes/TriodeGainStage.h"

#include <string>
#include <utility>

// Common-cathode stage without bypass capacitor: the cathode follows the
// signal (local feedback through Rk). Below the conduction threshold the
// whole stage is one transfer-table lookup; above it the static curve is
// evaluated from the grid-current, cathode and plate-current tables so that
// the grid current can load the coupling filter feeding the grid.
class TGSUnbypassedCathode : public TriodeGainStage
{
  public:
    TGSUnbypassedCathode(std::string name, const StageComponents& c)
        : TriodeGainStage(smallSignal, std::move(name), c, nullptr)
    {
    }
    // Shares all four tables of the source; states and wiring are fresh.
    TGSUnbypassedCathode(const TGSUnbypassedCathode& source)
        : TriodeGainStage(smallSignal, source.tubeName(), source.components(), &source)
    {
    }

    // Cathode and grid-current tables, conduction threshold, transfer table.
    // Must run before the stage processes; again replaces the tables.
    void buildTables(double relaxation);
    void buildTransferTable();

    double staticTransfer(double x) const noexcept;

    // Returns the plate voltage, and in load what the grid does to the
    // coupling filter feeding it.
    ZRV4_HOT double processSample(double x, GridLoad& load) noexcept
    {
        if (x > derived.conductionThreshold)
            return conduct(x, load);
        load = releaseLoad();
        return tables.transfer.lookup(x);
    }
    // A stage on its own, its grid's load dropped.
    double processSample(double x) noexcept
    {
        GridLoad load;
        return processSample(x, load);
    }

    // Two stages with the same tables, each exactly as its own processSample;
    // while neither grid conducts, their transfer lookups are done together.
    static ZRV4_HOT void processPair(TGSUnbypassedCathode& s0, TGSUnbypassedCathode& s1, double x0, double x1,
                                     double& y0, double& y1, GridLoad& load0, GridLoad& load1) noexcept
    {
        if (x0 > s0.derived.conductionThreshold || x1 > s1.derived.conductionThreshold)
        {
            y0 = s0.processSample(x0, load0);
            y1 = s1.processSample(x1, load1);
            return;
        }
        load0 = s0.releaseLoad();
        load1 = s1.releaseLoad();
        SplineTable::lookupPair(s0.tables.transfer, x0, x1, y0, y1);
    }

  private:
    // Above the conduction threshold: the static curve from the grid-current,
    // cathode and plate-current tables.
    ZRV4_HOT double conduct(double x, GridLoad& load) noexcept
    {
        const double ig = tables.gridCurrent.lookup(x);
        const double vg = x - parts.gridResistor * ig;
        const double vk = tables.cathode.lookup(vg);
        const double vgk = vg - (parts.cathodeResistor * ig + vk);
        // A zero or overshooting negative ig here is caught by the filter.
        if (vgk > 0.0)
            load = conductionLoad(vgk, ig);
        return parts.supplyVoltage - parts.plateResistor * tables.plateCurrent.lookup(vgk);
    }
    static SmallSignal smallSignal(const StageComponents& p, const Triode& t) noexcept;
};
