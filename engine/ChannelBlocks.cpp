/*
 * Builds the three channel chains' stages, bright dividers, gain networks and tone stacks from
 * AmpCircuit's parts, at the inner rate and factor. The constructor computes each later stage's
 * grid resistance from an earlier stage's output impedance, then builds the tables, the pairs and
 * the grid wiring. The copy constructor shares the tables through tableSet, copies every stage's
 * states and points the pairs and the Rhythm mode at its own members. forEachStage and
 * forEachDivider apply one operation to all ten stages or all three dividers in a fixed order, on
 * one blocks object or on a target and a source.
 */
#include "engine/ChannelBlocks.h"

#include "engine/AmpCircuit.h"

#include <cmath>

namespace
{
using namespace AmpCircuit;

// The filter states and conduction flags of a stage; everything else of a
// copied stage is recomputed from the same components by its copy
// constructor, with the same arithmetic.
void copyStates(TriodeGainStage& to, const TriodeGainStage& from) noexcept
{
    to.restore(from.snapshot());
}
} // namespace

// With a target and a source, each line expands to one call with the target's member first, so
// forEachStage(copyStates, *this, src) calls copyStates(inputStage, src.inputStage), then
// copyStates(leadSecondStage, src.leadSecondStage), and so on.
template <class F, class... Blocks> void ChannelBlocks::forEachStage(F&& f, Blocks&... b) noexcept
{
    f(b.inputStage...);
    f(b.leadSecondStage...);
    f(b.secondStage...);
    f(b.leadThirdStage...);
    f(b.driverStage...);
    f(b.rhythmDriverStageOff...);
    f(b.rhythmDriverStageOn...);
    f(b.driverFollower...);
    f(b.outputStage...);
    f(b.outputFollower...);
}

template <class F, class... Blocks> void ChannelBlocks::forEachDivider(F&& f, Blocks&... b) noexcept
{
    f(b.rhythmDividerOff...);
    f(b.rhythmDividerOn...);
    f(b.cleanDivider...);
}

// The initializers read outputImpedance() of members built before them, so this works only because
// the members are declared in this order in the header. Both Rhythm drivers start as copies of
// driverStage, and a fresh tableSet gives these tables an identity no other built object shares.
ChannelBlocks::ChannelBlocks(double rate, unsigned factor)
    : inputStage(tube, input.at(rate)),
      leadSecondStage(tube, leadSecond.grid(leadSecondGrid(inputStage.outputImpedance())).at(rate)),
      secondStage(tube, second.grid(secondGrid(inputStage.outputImpedance())).at(rate)),
      leadThirdStage(tube, leadThird.grid(leadThirdGrid(leadSecondStage.outputImpedance())).at(rate)),
      driverStage(tube, driver.grid(driverGrid(leadThirdStage.outputImpedance())).at(rate)),
      rhythmDriverStageOff(driverStage), rhythmDriverStageOn(driverStage),
      driverFollower(tube, AmpCircuit::driverFollower.at(rate)), outputStage(tube, output.at(rate)),
      outputFollower(tube, AmpCircuit::outputFollower.at(rate)),
      rhythmDividerOff(dividerTop, rhythmDividerBottomOff, secondStage.outputImpedance(), brightCapacitor,
                       rate),
      rhythmDividerOn(dividerTop, rhythmDividerBottomOn, secondStage.outputImpedance(), brightCapacitor,
                      rate),
      cleanDivider(dividerTop, cleanDividerBottom, secondStage.outputImpedance(), brightCapacitor, rate),
      rhythmModeDivider(&rhythmDividerOff),
      leadGainNetwork(static_cast<int>(factor), rate, inputStage.outputImpedance(), gainPotentiometer,
                      leadSecondStage.inputCapacitance()),
      rhythmGainNetwork(static_cast<int>(factor), rate, inputStage.outputImpedance(), gainPotentiometer,
                        secondStage.inputCapacitance()),
      cleanGainNetwork(static_cast<int>(factor), rate, inputStage.outputImpedance(), gainPotentiometer,
                       secondStage.inputCapacitance()),
      leadToneStack(static_cast<int>(factor), rate), cleanToneStack(static_cast<int>(factor), rate),
      rhythmToneStack(static_cast<int>(factor), rate), tableSet(std::make_shared<const int>(0))
{
    // Each stage's tables depend on that stage alone, so building them here,
    // after every stage exists, gives what building each right after its
    // construction gives.
    secondStage.buildTables(secondRelaxation);
    leadThirdStage.buildTables(leadThirdRelaxation);
    // The Rhythm drivers' grids sit behind the Rhythm divider, not the Lead third stage. With a
    // source impedance near zero, Off gives 2.2 MOhm || 287 kOhm, about 254 kOhm, plus 220 kOhm,
    // about 474 kOhm; On gives 2.2 MOhm || 2.2 MOhm plus 220 kOhm, about 1.32 MOhm.
    rhythmDriverStageOff.setGridResistor(
        rhythmDriverGrid(leadSecondStage.outputImpedance(), rhythmDividerBottomOff));
    rhythmDriverStageOn.setGridResistor(
        rhythmDriverGrid(leadSecondStage.outputImpedance(), rhythmDividerBottomOn));
    driverFollower.buildTables(driverFollowerRelaxation);
    outputStage.buildTables(outputRelaxation);
    outputFollower.buildTables(outputFollowerRelaxation);
    createPairs();

    // The tone stacks start gliding toward the default controls.
    leadToneStack.setControls(0.2857142857142857, 0.5, 0.5, 0.2222222222222222, 0.15384615384615385, 1.0);
    cleanToneStack.setControls(0.2857142857142857, 0.5, 0.5, 0.15384615384615385);
    rhythmToneStack.setControls(0.2857142857142857, 0.5, 0.5, 0.15384615384615385);

    // After createPairs, so the pairs exist before the grids are linked and set conducting.
    wire();
}

ChannelBlocks::ChannelBlocks(const ChannelBlocks& src)
    : inputStage(src.inputStage), leadSecondStage(src.leadSecondStage), secondStage(src.secondStage),
      leadThirdStage(src.leadThirdStage), driverStage(src.driverStage),
      rhythmDriverStageOff(src.rhythmDriverStageOff), rhythmDriverStageOn(src.rhythmDriverStageOn),
      driverFollower(src.driverFollower), outputStage(src.outputStage), outputFollower(src.outputFollower),
      rhythmDividerOff(src.rhythmDividerOff), rhythmDividerOn(src.rhythmDividerOn),
      cleanDivider(src.cleanDivider), leadGainNetwork(src.leadGainNetwork),
      rhythmGainNetwork(src.rhythmGainNetwork), cleanGainNetwork(src.cleanGainNetwork),
      leadToneStack(src.leadToneStack), cleanToneStack(src.cleanToneStack),
      rhythmToneStack(src.rhythmToneStack), tableSet(src.tableSet)
{
    // The pairs are not in the initializer list, so createPairs points them into this copy instead
    // of into src. createPairs also resets the Rhythm mode to Off, so setRhythmMode from src must
    // come after it.
    forEachStage(copyStates, *this, src);
    createPairs();
    wire();
    setRhythmMode(src.rhythmModeOn());
}

void ChannelBlocks::createPairs() noexcept
{
    driverPair = StagePair{&driverStage, nullptr, &driverFollower};
    // The Rhythm pair starts on the Off driver, matching rhythmModeDivider, so after createPairs
    // Mode Rhythm is off.
    rhythmDriverPair = StagePair{&rhythmDriverStageOff, nullptr, &driverFollower};
    outputPair = StagePair{nullptr, &outputStage, &outputFollower};
    rhythmModeDivider = &rhythmDividerOff;
}

void ChannelBlocks::wire() noexcept
{
    inputStage.feedGridThrough(leadSecondGridResistor);
    leadThirdStage.feedGridThrough(driverGridResistor);
    rhythmDriverStageOff.feedGridThrough(driverGridResistor);
    rhythmDriverStageOn.feedGridThrough(driverGridResistor);

    leadThirdStage.setGridConduction(true);
    driverStage.setGridConduction(true);
    rhythmDriverStageOn.setGridConduction(true);
    rhythmDriverStageOff.setGridConduction(true);
}

void ChannelBlocks::setRhythmMode(bool on) noexcept
{
    // The divider and the Rhythm pair's stage always move together; rhythmModeOn reads only the
    // divider.
    rhythmModeDivider = on ? &rhythmDividerOn : &rhythmDividerOff;
    rhythmDriverPair.bypassed = on ? &rhythmDriverStageOn : &rhythmDriverStageOff;
}

void ChannelBlocks::setSampleRate(double rate, unsigned factor) noexcept
{
    // Only rates and coefficients change here. The tone circuits take the factor as an int, as in
    // the constructor.
    forEachStage([rate](TriodeGainStage& s) noexcept { s.setSampleRate(rate); }, *this);
    const int f = static_cast<int>(factor);
    cleanToneStack.setSampleRate(rate, f);
    rhythmToneStack.setSampleRate(rate, f);
    leadToneStack.setSampleRate(rate, f);
    cleanGainNetwork.setSampleRate(rate, f);
    rhythmGainNetwork.setSampleRate(rate, f);
    leadGainNetwork.setSampleRate(rate, f);
    forEachDivider([rate](BrightDivider& d) noexcept { d.updateSampleRate(rate); }, *this);
}

void ChannelBlocks::releaseCouplings() noexcept
{
    forEachStage([](TriodeGainStage& s) noexcept { s.releaseCoupling(); }, *this);
}

bool ChannelBlocks::isFinite() const noexcept
{
    bool ok = true;
    // Once ok is false, the && skips the remaining checks, though every stage is still visited.
    forEachStage([&ok](const TriodeGainStage& s) noexcept { ok = ok && s.isFinite(); }, *this);
    forEachDivider([&ok](const BrightDivider& d) noexcept { ok = ok && d.isFinite(); }, *this);
    return ok && leadGainNetwork.isFinite() && rhythmGainNetwork.isFinite() && cleanGainNetwork.isFinite() &&
           leadToneStack.isFinite() && cleanToneStack.isFinite() && rhythmToneStack.isFinite();
}

bool ChannelBlocks::isWithin(double limit) const noexcept
{
    bool ok = true;
    // Captured by reference, so every check folds into the one ok.
    auto check = [&ok, limit](double v) noexcept { ok = ok && std::fabs(v) <= limit; };
    auto checkCoupling = [&check](const CouplingHighPass::State& c) noexcept
    {
        check(c.previousInput);
        check(c.previousOutput);
    };
    forEachStage(
        [&](const TriodeGainStage& s) noexcept
        {
            const TriodeGainStage::State st = s.state();
            check(st.input);
            check(st.plate);
            checkCoupling(st.coupling);
            check(st.cathodeVoltage);
            check(st.gridCurrent);
        },
        *this);
    forEachDivider([&](const BrightDivider& d) noexcept { checkCoupling(d.state()); }, *this);
    return ok && leadGainNetwork.isWithin(limit) && rhythmGainNetwork.isWithin(limit) &&
           cleanGainNetwork.isWithin(limit) && leadToneStack.isWithin(limit) && cleanToneStack.isWithin(limit) &&
           rhythmToneStack.isWithin(limit);
}

void ChannelBlocks::restoreStatesFrom(const ChannelBlocks& settled) noexcept
{
    // The release comes after the states are set, so it has the last word on every coupling
    // filter.
    forEachStage([](TriodeGainStage& s, const TriodeGainStage& f) noexcept { s.setState(f.state()); }, *this,
                 settled);
    releaseCouplings();
    forEachDivider([](BrightDivider& d, const BrightDivider& f) noexcept { d.setState(f.state()); }, *this,
                   settled);
    clearToneCircuits();
}

void ChannelBlocks::copyStatesFrom(const ChannelBlocks& src) noexcept
{
    // The channels' input bypass capacitors differ (2.3e-05 F for Clean, 1e-06 F for the others),
    // so src may carry another one. It is set first, so the states copied next land on a stage
    // with src's capacitor.
    const double ck = src.inputStage.components().cathodeCapacitor;
    if (inputStage.components().cathodeCapacitor != ck)
        inputStage.setCathodeCapacitor(ck);
    forEachStage(copyStates, *this, src);
    // Each divider is assigned whole, coefficients included, so the rates must agree.
    forEachDivider([](BrightDivider& d, const BrightDivider& f) noexcept { d = f; }, *this, src);
    leadGainNetwork = src.leadGainNetwork;
    rhythmGainNetwork = src.rhythmGainNetwork;
    cleanGainNetwork = src.cleanGainNetwork;
    leadToneStack = src.leadToneStack;
    cleanToneStack = src.cleanToneStack;
    rhythmToneStack = src.rhythmToneStack;
    // Assigning the dividers leaves rhythmModeDivider pointing into this object, so the mode is
    // set explicitly, last.
    setRhythmMode(src.rhythmModeOn());
}

void ChannelBlocks::clearToneCircuits() noexcept
{
    // restoreStatesFrom ends with this call, after the stages and dividers have their states, so
    // the tone circuits start from zero while their controls stay.
    leadGainNetwork.reset();
    rhythmGainNetwork.reset();
    cleanGainNetwork.reset();
    leadToneStack.reset();
    cleanToneStack.reset();
    rhythmToneStack.reset();
}

void ChannelBlocks::settleToneCircuits() noexcept
{
    leadGainNetwork.land();
    rhythmGainNetwork.land();
    cleanGainNetwork.land();
    leadToneStack.land();
    cleanToneStack.land();
    rhythmToneStack.land();
}
