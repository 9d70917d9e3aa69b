#include "tubes/TGSUnbypassedCathode.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

// Rac = Rp || RL; the unbypassed Rk multiplies into the plate circuit:
//   Zout = (rp + (mu+1) Rk) Rp / (rp + Rp + (mu+1) Rk)
//   gain = mu Rac / (rp + Rac + (mu+1) Rk)
TriodeGainStage::SmallSignal TGSUnbypassedCathode::smallSignal(const StageComponents& p,
                                                               const Triode& t) noexcept
{
    const double mu = t.mu;
    const double rp = t.rp;
    const double rk = p.cathodeResistor;
    const double rL = p.seriesResistor + p.loadResistor;
    const double rAc = 1.0 / (1.0 / p.plateResistor + 1.0 / rL);
    return {(rp + (mu + 1.0) * rk) * p.plateResistor / (rp + p.plateResistor + (mu + 1.0) * rk),
            mu * rAc / (rp + rAc + (mu + 1.0) * rk), 1.0 / (1.0 / (p.plateResistor + rk) + 1.0 / rL)};
}

double TGSUnbypassedCathode::staticTransfer(double x) const noexcept
{
    double ig;
    const double vg = gridUnder(x, ig);
    const double vk = tables.cathode.lookup(vg);
    const double vgk = vg - (parts.cathodeResistor * ig + vk);
    return parts.supplyVoltage - parts.plateResistor * tables.plateCurrent.lookup(vgk);
}

// Over [-B+, +B+] in steps of 0.1 without the closing point: the count is
// trunc(|(lo - hi) / step|).
void TGSUnbypassedCathode::buildTransferTable()
{
    const double lo = -parts.supplyVoltage;
    const double hi = parts.supplyVoltage;
    const double step = 0.1;
    const int n = static_cast<int>(std::trunc(std::fabs((lo - hi) / step)));
    tabulateTransfer(lo, step, n, [this](double a) noexcept { return staticTransfer(a); });
}

void TGSUnbypassedCathode::buildTables(double relaxation)
{
    buildCommonTables(relaxation);
    buildTransferTable();
}
