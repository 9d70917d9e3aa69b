#include "tubes/TGSBypassedCathode.h"

#include <utility>

TGSBypassedCathode::TGSBypassedCathode(std::string name, const StageComponents& c)
    : TriodeGainStage(std::move(name), c)
{
    computeTopologyValues();
    completeConstruction(true);
}

// The plate-current table depends only on values a copy has in common with
// its source, so the source's arrays replace the solve.
TGSBypassedCathode::TGSBypassedCathode(const TGSBypassedCathode& source)
    : TriodeGainStage(source.tubeName(), source.components())
{
    computeTopologyValues();
    completeConstruction(false);
    tables.plateCurrent = source.tables.plateCurrent;
}

// Rac = Rp || RL, RL = series + load:
//   Zout = rp Rp / (rp + Rp),  gain = mu Rac / (rp + Rac)
void TGSBypassedCathode::computeTopologyValues() noexcept
{
    const double mu = tube().mu;
    const double rp = tube().rp;
    const double rL = parts.seriesResistor + parts.loadResistor;
    const double rAc = 1.0 / (1.0 / parts.plateResistor + 1.0 / rL);
    derived.outputImpedance = rp * parts.plateResistor / (rp + parts.plateResistor);
    derived.gain = mu * rAc / (rp + rAc);
    completeTopologyValues(rL);
    derived.acLoadResistance = rAc;
}

void TGSBypassedCathode::setCathodeCapacitor(double ck) noexcept
{
    parts.cathodeCapacitor = ck;
    computeTopologyValues();
    updateInputCapacitance();
    filters.input.setup(parts.gridResistor, derived.inputCapacitance, filters.input.sampleRate());
}
