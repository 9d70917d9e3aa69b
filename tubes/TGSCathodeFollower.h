#pragma once

#include "tubes/HotPath.h"
#include "tubes/TriodeGainStage.h"

#include <string>
#include <utility>

// Cathode follower: the output is the cathode voltage, read from the transfer
// table, followed by the stage's own coupling high-pass (always with its plain
// coefficient). The grid is driven directly by the previous plate.
class TGSCathodeFollower : public TriodeGainStage
{
  public:
    TGSCathodeFollower(std::string name, const StageComponents& c)
        : TriodeGainStage(smallSignal, std::move(name), c, nullptr)
    {
    }
    // Shares all four tables of the source; states and wiring are fresh.
    TGSCathodeFollower(const TGSCathodeFollower& source)
        : TriodeGainStage(smallSignal, source.tubeName(), source.components(), &source)
    {
    }

    void buildTables(double relaxation);
    void buildTransferTable();

    double staticTransfer(double x) const noexcept;

    // Its grid, driven directly by the previous plate, loads nothing.
    ZRV4_HOT double processSample(double x, GridLoad&) noexcept
    {
        return highPass(tables.transfer.lookup(x));
    }
    // A stage on its own, its grid's load dropped.
    double processSample(double x) noexcept
    {
        GridLoad load;
        return processSample(x, load);
    }

    // Two followers with the same transfer table, each exactly as its own
    // processSample, their lookups done together.
    static ZRV4_HOT void processPair(TGSCathodeFollower& s0, TGSCathodeFollower& s1, double x0, double x1,
                                     double& y0, double& y1, GridLoad&, GridLoad&) noexcept
    {
        double c0, c1;
        SplineTable::lookupPair(s0.tables.transfer, x0, x1, c0, c1);
        y0 = s0.highPass(c0);
        y1 = s1.highPass(c1);
    }

  private:
    // The cathode voltage y through the follower's own coupling high-pass.
    ZRV4_HOT double highPass(double y) noexcept { return filters.coupling.processPlain(y); }
    static SmallSignal smallSignal(const StageComponents& p, const Triode& t) noexcept;
};
