#include "tubes/TGSBypassedCathode.h"

#include <utility>

// Rac = Rp || RL, RL = series + load:
//   Zout = rp Rp / (rp + Rp),  gain = mu Rac / (rp + Rac)
TriodeGainStage::SmallSignal TGSBypassedCathode::smallSignal(const StageComponents& p,
                                                             const Triode& t) noexcept
{
    const double mu = t.mu;
    const double rp = t.rp;
    const double rL = p.seriesResistor + p.loadResistor;
    const double rAc = 1.0 / (1.0 / p.plateResistor + 1.0 / rL);
    return {rp * p.plateResistor / (rp + p.plateResistor), mu * rAc / (rp + rAc), rAc};
}

void TGSBypassedCathode::setCathodeCapacitor(double ck) noexcept
{
    parts.cathodeCapacitor = ck;
    setSmallSignal(smallSignal(parts, tube()));
    updateInputCapacitance();
    filters.input.setup(parts.gridResistor, derived.inputCapacitance, filters.input.sampleRate());
}
