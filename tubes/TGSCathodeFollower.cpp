#include "tubes/TGSCathodeFollower.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

TGSCathodeFollower::TGSCathodeFollower(std::string name, const StageComponents& c)
    : TriodeGainStage(std::move(name), c)
{
    computeTopologyValues();
    completeConstruction(true);
}

TGSCathodeFollower::TGSCathodeFollower(const TGSCathodeFollower& source)
    : TriodeGainStage(source.tubeName(), source.components())
{
    computeTopologyValues();
    completeConstruction(false);
    shareTablesOf(source);
}

// Rcl = RL || Rk:
//   Zout = 1 / ((mu+1) / (rp + Rp) + 1/Rk),  gain = mu Rcl / (rp + (mu+1) Rcl)
void TGSCathodeFollower::computeTopologyValues() noexcept
{
    const double mu = tube().mu;
    const double rp = tube().rp;
    const double rk = parts.cathodeResistor;
    const double rL = parts.seriesResistor + parts.loadResistor;
    const double rCl = 1.0 / (1.0 / rL + 1.0 / rk);
    derived.outputImpedance = 1.0 / ((mu + 1.0) / (rp + parts.plateResistor) + 1.0 / rk);
    derived.gain = mu * rCl / (rp + (mu + 1.0) * rCl);
    completeTopologyValues(rL);
    derived.acLoadResistance = 1.0 / (1.0 / (parts.plateResistor + rk) + 1.0 / rL);
}

double TGSCathodeFollower::staticTransfer(double x) const noexcept
{
    double ig;
    const double vg = gridUnder(x, ig);
    return parts.cathodeResistor * ig + tables.cathode.lookup(vg);
}

// Over [0, B+] in steps of 0.1; inputs below 0 V read staticTransfer(0).
void TGSCathodeFollower::buildTransferTable()
{
    const double lo = 0.0;
    const double hi = parts.supplyVoltage;
    const double step = 0.1;
    const int n = static_cast<int>(std::floor(std::fabs(lo - hi) / step)) + 1;
    tabulateTransfer(lo, step, n, [this](double a) noexcept { return staticTransfer(a); });
}

void TGSCathodeFollower::buildTables(double relaxation)
{
    buildCommonTables(relaxation);
    buildTransferTable();
}
