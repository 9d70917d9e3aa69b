#pragma once

#include "engine/AmpCircuit.h"
#include "tubes/CouplingHighPass.h"

// The amplifier's stages at four times 44.1 kHz. Grid resistances that
// depend on neighbouring stages are rounded.
namespace stage_fixtures
{
constexpr double rate = 176400.0;

inline StageComponents inputStage()
{
    return AmpCircuit::input.at(rate);
}
inline StageComponents driverStage()
{
    return AmpCircuit::driver.grid(400000).at(rate);
}
inline StageComponents secondStage()
{
    return AmpCircuit::second.grid(42500).at(rate);
}
inline StageComponents leadThirdStage()
{
    return AmpCircuit::leadThird.grid(370000).at(rate);
}
inline StageComponents outputStage()
{
    return AmpCircuit::output.at(rate);
}
inline StageComponents driverFollower()
{
    return AmpCircuit::driverFollower.at(rate);
}
inline StageComponents outputFollower()
{
    return AmpCircuit::outputFollower.at(rate);
}
// A grid conducting at 1 V with 0.1 mA, for putting a coupling filter into
// its conducting form.
constexpr GridLoad someConduction{GridLoad::conduct, 1.0, 1e-4};

// One sample through stage s whose grid loads the coupling filter of the
// stage (or the filter) upstream, as a chain runs it.
template <class Stage, class Upstream> double processLoading(Stage& s, double x, Upstream& upstream)
{
    GridLoad load;
    const double y = s.processSample(x, load);
    upstream.take(load);
    return y;
}
} // namespace stage_fixtures
