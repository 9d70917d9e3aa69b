/*
 * Gives the follower its small-signal figures and its transfer table, the cathode voltage for each
 * grid input sampled from 0 V to B+.
 */
#include "tubes/TGSCathodeFollower.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

// Rcl = RL || Rk:
//   Zout = 1 / ((mu+1) / (rp + Rp) + 1/Rk),  gain = mu Rcl / (rp + (mu+1) Rcl)
TriodeGainStage::SmallSignal TGSCathodeFollower::smallSignal(const StageComponents& p,
                                                             const Triode& t) noexcept
{
    const double mu = t.mu;
    const double rp = t.rp;
    const double rk = p.cathodeResistor;
    const double rL = p.seriesResistor + p.loadResistor;
    const double rCl = 1.0 / (1.0 / rL + 1.0 / rk);
    return {1.0 / ((mu + 1.0) / (rp + p.plateResistor) + 1.0 / rk), mu * rCl / (rp + (mu + 1.0) * rCl),
            1.0 / (1.0 / (p.plateResistor + rk) + 1.0 / rL)};
}

double TGSCathodeFollower::staticTransfer(double x) const noexcept
{
    double ig;
    const double vg = gridUnder(x, ig);
    // The output is the cathode table's voltage at the loaded grid plus the grid current's drop
    // across Rk.
    return parts.cathodeResistor * ig + tables.cathode.lookup(vg);
}

// Over [0, B+] in steps of 0.1; inputs below 0 V read staticTransfer(0).
void TGSCathodeFollower::buildTransferTable()
{
    const double lo = 0.0;
    const double hi = parts.supplyVoltage;
    const double step = 0.1;
    // n counts both ends: B+ = 10 gives floor(100) + 1 = 101 samples, the last at 10 V.
    const int n = static_cast<int>(std::floor(std::fabs(lo - hi) / step)) + 1;
    tabulateTransfer(lo, step, n, [this](double a) noexcept { return staticTransfer(a); });
}

// Common tables first, because staticTransfer reads the cathode table while the transfer table is
// built.
void TGSCathodeFollower::buildTables(double relaxation)
{
    buildCommonTables(relaxation);
    buildTransferTable();
}
