#pragma once

#include "tubes/HotPath.h"
#include "tubes/TriodeGainStage.h"

#include <string>
#include <utility>

// Common-cathode stage with the cathode resistor bypassed by Ck. The cathode
// node is a state updated every sample (backward Euler), so the stage needs
// only the plate-current table and is usable right after construction.
class TGSBypassedCathode : public TriodeGainStage
{
  public:
    TGSBypassedCathode(std::string name, const StageComponents& c)
        : TriodeGainStage(smallSignal, std::move(name), c, nullptr)
    {
    }
    // Shares the source's tables (only the plate-current one is built);
    // filter states, cathodeVoltage and the wiring are those of a fresh stage.
    TGSBypassedCathode(const TGSBypassedCathode& source)
        : TriodeGainStage(smallSignal, source.tubeName(), source.components(), &source)
    {
    }

    // New Ck: re-derives gain, impedances, Miller capacitance and the input
    // filter; operating point, tables and states are kept.
    void setCathodeCapacitor(double ck) noexcept;

    // x is the grid input after any input filter; returns the plate voltage,
    // and in load what the grid does to the coupling filter feeding it.
    ZRV4_HOT double processSample(double x, GridLoad& load) noexcept
    {
        double vk, ig;
        const double vgk = driveGrid(x, vk, ig, load);
        return settle(vk, ig, tables.plateCurrent.lookup(vgk));
    }
    // A stage on its own, its grid's load dropped.
    double processSample(double x) noexcept
    {
        GridLoad load;
        return processSample(x, load);
    }

    // Two stages with the same plate-current table, each exactly as its own
    // processSample, their table lookups done together.
    static ZRV4_HOT void processPair(TGSBypassedCathode& s0, TGSBypassedCathode& s1, double x0, double x1,
                                     double& y0, double& y1, GridLoad& load0, GridLoad& load1) noexcept
    {
        double vk0, ig0, vk1, ig1, ip0, ip1;
        const double vgk0 = s0.driveGrid(x0, vk0, ig0, load0);
        const double vgk1 = s1.driveGrid(x1, vk1, ig1, load1);
        SplineTable::lookupPair(s0.tables.plateCurrent, vgk0, vgk1, ip0, ip1);
        y0 = s0.settle(vk0, ig0, ip0);
        y1 = s1.settle(vk1, ig1, ip1);
    }

  private:
    // The grid under input x: returns vgk, with the cathode voltage and the
    // grid current, and the grid's load.
    ZRV4_HOT double driveGrid(double x, double& vk, double& ig, GridLoad& load) noexcept
    {
        vk = signal.cathodeVoltage;
        ig = 0.0;
        double vg = x;
        if (x > vk)
        {
            vg = gridVoltage(x, vk);
            ig = (x - vg) * derived.inverseGridResistor;
            if (vg - vk > 0.0)
                load = conductionLoad(vg - vk, ig);
        }
        else
        {
            load = releaseLoad();
        }
        return vg - vk;
    }

    // Plate current ip: new cathode voltage, returns the plate voltage.
    ZRV4_HOT double settle(double vk, double ig, double ip) noexcept
    {
        // Cathode current ip + ig into Rk parallel to Ck.
        signal.cathodeVoltage =
            (parts.cathodeCapacitor * parts.sampleRate * vk + ip + ig) * derived.cathodeImpedance;
        return parts.supplyVoltage - parts.plateResistor * ip;
    }
    static SmallSignal smallSignal(const StageComponents& p, const Triode& t) noexcept;
};
