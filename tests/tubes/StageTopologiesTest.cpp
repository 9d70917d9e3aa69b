/*
 * Exercises the three triode stage kinds (bypassed cathode, unbypassed cathode, cathode follower)
 * on the fixtures' components at 176.4 kHz. The tests check how they settle to the operating point
 * and how a conducting grid acts on the upstream coupling filter through processLoading. They also
 * check that a copy shares its spline tables, matches a freshly built stage exactly, and outlives
 * its source. The global operator new is replaced with a counter, so one test can show the
 * per-sample kernels make no heap allocation.
 */
#include "tests/tubes/StageFixtures.h"
#include "tubes/TGSBypassedCathode.h"
#include "tubes/TGSCathodeFollower.h"
#include "tubes/TGSUnbypassedCathode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

using namespace stage_fixtures;

// Counts every allocation of this test program, to prove the kernels make none.
// The replaced new and delete are a malloc/free pair; GCC cannot see that
// once it inlines them into their callers.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace
{
// Raised by every operator new in the program; ProcessingAllocatesNothing compares it before and
// after its loop.
std::atomic<long> allocations{0};
}
// Size 0 is asked of malloc as 1, so a zero-byte new still gets a distinct non-null pointer; a
// failed malloc throws bad_alloc as a replaced operator new must.
void* operator new(std::size_t size)
{
    ++allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// The unsized and sized deletes both go to free, so every block from the malloc above is returned
// to the same allocator.
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace
{
// Guitar-like test signal around a bias.
double signal(int n, double bias, double amplitude)
{
    // Two sines at 0.0031 and 0.0173 rad per sample; the sum peaks below 1.3 × amplitude, so
    // signal(i, 0, 30) swings within about ±39 V of the bias.
    return bias + amplitude * (std::sin(0.0031 * n) + 0.3 * std::sin(0.0173 * n));
}

// Stricter than equal values: each of the four tables must point at the very same sample storage.
void expectSameTables(const TriodeGainStage& a, const TriodeGainStage& b)
{
    EXPECT_TRUE(a.plateCurrentTable().sharesSamplesWith(b.plateCurrentTable()));
    EXPECT_TRUE(a.cathodeTable().sharesSamplesWith(b.cathodeTable()));
    EXPECT_TRUE(a.gridCurrentTable().sharesSamplesWith(b.gridCurrentTable()));
    EXPECT_TRUE(a.transferTable().sharesSamplesWith(b.transferTable()));
}

// The shared arrays are those a stage built from scratch would compute.
void expectIdenticalArrays(const SplineTable& a, const SplineTable& b)
{
    // Exact comparison; ASSERT stops at the first differing index and reports it.
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i)
    {
        ASSERT_EQ(a.xsData()[i], b.xsData()[i]) << i;
        ASSERT_EQ(a.ysData()[i], b.ysData()[i]) << i;
        ASSERT_EQ(a.secondDerivativesData()[i], b.secondDerivativesData()[i]) << i;
    }
}
} // namespace

TEST(TGSBypassedCathode, ConstantInputSettlesAtTheOperatingPoint)
{
    // 200000 samples at 176400 Hz are about 1.13 s, long enough for the cathode to reach its bias.
    TGSBypassedCathode s("ECC83", inputStage());
    double out = 0;
    for (int i = 0; i < 200000; ++i)
        out = s.processSample(0.0);
    // With the grid at 0 V, vgk is minus the cathode voltage, so this is the current the self-bias
    // must balance as Vk = 1800·Ip.
    const double ip = s.plateCurrentTable().lookup(-s.cathodeVoltage());
    EXPECT_NEAR(s.cathodeVoltage(), 1800 * ip, 1e-9);
    // The plate-current table's load line runs through the operating point.
    EXPECT_NEAR(s.cathodeVoltage(), 1800 * s.operatingPoint().plateCurrent, 0.01);
    // Within the 0.01 V of the cathode, scaled by Rp / Rk.
    EXPECT_NEAR(out, 351 - 220000 * s.operatingPoint().plateCurrent, 1.3);
}

TEST(TGSBypassedCathode, GridConductionRaisesTheCathodeAndLimitsThePlate)
{
    TGSBypassedCathode s("ECC83", inputStage());
    for (int i = 0; i < 200000; ++i)
        s.processSample(0.0);
    const double biasCathode = s.cathodeVoltage();
    double out = 0;
    // A 30 V input drives the grid well positive, so grid current flows and lifts the cathode.
    for (int i = 0; i < 200000; ++i)
        out = s.processSample(30.0);
    EXPECT_GT(s.cathodeVoltage(), biasCathode);
    // Saturated: the current is limited by the AC load line at vpk = 0.
    EXPECT_LT(out, 351 - 220000 * s.operatingPoint().plateCurrent);
    // The 1.001 factor leaves a small margin under the line's intercept.
    EXPECT_GT(out, 351 - 220000 * s.operatingPoint().acLoadLineIntercept * 1.001);
}

TEST(TGSBypassedCathode, SetCathodeCapacitorKeepsPointTablesAndStates)
{
    TGSBypassedCathode s("ECC83", inputStage());
    // Runs the whole chain for 1000 samples so that the cathode, coupling and input filter states
    // are all non-zero before the capacitor changes.
    for (int i = 0; i < 1000; ++i)
        s.coupleUndivided(s.processSample(s.filterInput(signal(i, 0, 2))));
    const double vk = s.cathodeVoltage();
    const double couplingState = s.couplingFilter().state().previousOutput;
    const double inputState = s.inputFilter().state();
    const double point = s.operatingPoint().plateVoltage;
    const auto table = s.plateCurrentTable();
    // Only the capacitor changes: the impedance becomes 1800 / (1800·23e-6·176400 + 1) ≈ 1800 /
    // 7304 ≈ 0.246 Ω, while every state, the operating point and the table samples must stay put.
    s.setCathodeCapacitor(23e-6);
    EXPECT_EQ(s.components().cathodeCapacitor, 23e-6);
    EXPECT_NEAR(s.cathodeImpedance(), 1800 / (1800 * 23e-6 * rate + 1), 1e-12);
    EXPECT_NEAR(s.inputFilter().coefficient(), (1 / rate) / (78000 * s.inputCapacitance() + 1 / rate), 1e-15);
    EXPECT_EQ(s.cathodeVoltage(), vk);
    EXPECT_EQ(s.couplingFilter().state().previousOutput, couplingState);
    EXPECT_EQ(s.inputFilter().state(), inputState);
    EXPECT_EQ(s.operatingPoint().plateVoltage, point);
    EXPECT_TRUE(s.plateCurrentTable().sharesSamplesWith(table));
}

TEST(TGSBypassedCathode, CopyMatchesItsSourceAndIsNotWired)
{
    auto source = std::make_unique<TGSBypassedCathode>("ECC83", driverStage());
    const TGSBypassedCathode fresh("ECC83", driverStage());
    // The source is wired (grid conduction on, fed through 220 kΩ), but the copy checked below
    // must come out unwired.
    source->setGridConduction(true);
    source->feedGridThrough(220000);
    TGSBypassedCathode twin(*source);
    // A first copy runs 100 samples before `copy` is taken; `copy` must still match a fresh
    // reference sample for sample, so running one copy does not reach the source or later copies.
    for (int i = 0; i < 100; ++i)
        twin.processSample(signal(i, 0, 3));
    TGSBypassedCathode copy(*source);
    EXPECT_TRUE(copy.plateCurrentTable().sharesSamplesWith(source->plateCurrentTable()));
    expectIdenticalArrays(copy.plateCurrentTable(), fresh.plateCurrentTable());
    EXPECT_FALSE(copy.gridConductionEnabled());
    EXPECT_EQ(copy.couplingFilter().gridSeriesResistance(), 0.0);
    // The copy's tube reference points into its own tubes(), not into the source's.
    EXPECT_EQ(&copy.tube(), &copy.tubes().ecc83);

    // A weak_ptr to the plate table's samples: it stays unexpired after the source is destroyed
    // only because the copy co-owns them.
    std::weak_ptr<const std::vector<double>> samples = source->plateCurrentTable().ys;
    TGSBypassedCathode reference("ECC83", driverStage());
    source.reset(); // the copy's arrays outlive the source
    EXPECT_FALSE(samples.expired());
    for (int i = 0; i < 20000; ++i)
    {
        const double x = signal(i, 0, 30);
        ASSERT_EQ(copy.processSample(x), reference.processSample(x)) << i;
    }
}

TEST(TGSBypassedCathode, CopyWithANewGridResistor)
{
    const TGSBypassedCathode driver("ECC83", driverStage());
    TGSBypassedCathode rhythm(driver);
    // The new grid resistor changes the input filter's coefficient but not the input capacitance
    // it is computed from.
    rhythm.setGridResistor(450000);
    EXPECT_EQ(rhythm.inputCapacitance(), driver.inputCapacitance());
    EXPECT_NE(rhythm.inputFilter().coefficient(), driver.inputFilter().coefficient());
    // A copy of the modified copy carries both the new resistor and its coefficient.
    TGSBypassedCathode again(rhythm);
    EXPECT_EQ(again.components().gridResistor, 450000);
    EXPECT_EQ(again.inputFilter().coefficient(), rhythm.inputFilter().coefficient());
}

class UnbypassedStage : public ::testing::Test
{
  protected:
    // One stage and its tables are built once for the whole suite; tests that change its grid
    // conduction set it back, since every test shares it.
    static void SetUpTestSuite()
    {
        stage = new TGSUnbypassedCathode("ECC83", secondStage());
        stage->buildTables(1.0);
    }
    static void TearDownTestSuite()
    {
        delete stage;
        stage = nullptr;
    }
    static TGSUnbypassedCathode* stage;
};
TGSUnbypassedCathode* UnbypassedStage::stage = nullptr;

TEST_F(UnbypassedStage, TransferTableSizeAndPoints)
{
    TGSUnbypassedCathode out("ECC83", outputStage());
    out.buildTables(1.0);
    const SplineTable& t = out.transferTable();
    // 7040 points at 0.1 V steps: −352 + 7039·0.1 = 351.9.
    ASSERT_EQ(t.size(), 7040);
    EXPECT_EQ(t.xsData()[0], -352.0);
    EXPECT_NEAR(t.xsData()[7039], 351.9, 1e-9);
    for (int i = 0; i < t.size(); i += 97)
        EXPECT_EQ(t.ysData()[i], out.staticTransfer(t.xsData()[i]));
    // Below conduction the plate current satisfies the self-bias of the cathode.
    for (double x = -10; x < out.conductionThreshold(); x += 0.7)
    {
        // The plate current from the drop across the 220 kΩ load from 352 V; below conduction the
        // cathode must sit at 2200 Ω times it.
        const double ip = (352 - out.staticTransfer(x)) / 220000;
        EXPECT_NEAR(out.cathodeTable().lookup(x), 2200 * ip, 1e-4) << x;
    }
}

TEST_F(UnbypassedStage, ThresholdTakesTheTableAndAboveItTheTablesAgree)
{
    TGSUnbypassedCathode& s = *stage;
    TGSBypassedCathode upstream("ECC83", inputStage());
    s.setGridConduction(true);
    const CouplingHighPass& f = upstream.couplingFilter();
    const double threshold = s.conductionThreshold();
    ASSERT_LT(threshold, 351);

    upstream.take(someConduction);
    // At exactly the threshold the result is the table's and the upstream filter stays out of
    // conduction, since the conducting branch needs x strictly greater.
    EXPECT_EQ(processLoading(s, threshold, upstream), s.transferTable().lookup(threshold));
    EXPECT_FALSE(f.conducting()); // strictly greater: table branch

    // Just above the threshold the conducting branch must join the table within 0.05 V.
    for (double x = threshold + 1e-9; x < threshold + 20; x += 0.013)
        ASSERT_NEAR(processLoading(s, x, upstream), s.transferTable().lookup(x), 0.05) << x;
    for (double x = -351; x < threshold; x += 0.37)
        ASSERT_EQ(processLoading(s, x, upstream), s.transferTable().lookup(x)) << x;

    // 10 V above the threshold puts the upstream filter into conduction, with a coefficient
    // between 0 and its plain one.
    processLoading(s, threshold + 10, upstream);
    EXPECT_TRUE(f.conducting());
    EXPECT_GT(f.conductionCoefficient(), 0.0);
    EXPECT_LT(f.conductionCoefficient(), f.coefficient());
    // Restores the shared suite stage for the tests after this one.
    s.setGridConduction(false);
}

// An unbypassed stage whose grid-current table reads the same value
// everywhere.
struct StageReadingGridCurrent : TGSUnbypassedCathode
{
    // Replaces the grid-current table with three flat points from 0 to 351 V, so every lookup
    // returns `reading`.
    StageReadingGridCurrent(const TGSUnbypassedCathode& source, double reading) : TGSUnbypassedCathode(source)
    {
        auto xs = std::make_shared<std::vector<double>>(std::vector<double>{0.0, 175.5, 351.0});
        auto ys = std::make_shared<std::vector<double>>(3, reading);
        tables.gridCurrent = SplineTable(ys, 175.5, 3, xs);
    }
};

// Just above the threshold the spline of the grid current can read zero or
// overshoot below zero while vgk is positive; that must not reach the division
// of the coupling update. The grid-current table is replaced by such readings.
TEST_F(UnbypassedStage, ZeroOrNegativeGridCurrentLeavesTheUpstreamCoefficientSound)
{
    TGSBypassedCathode upstream("ECC83", inputStage());
    for (double reading : {0.0, -1e-12, -6e-7})
    {
        StageReadingGridCurrent s(*stage, reading);
        s.setGridConduction(true);
        int reached = 0;
        for (double x = s.conductionThreshold() + 1e-6; x < s.conductionThreshold() + 30; x += 0.01)
        {
            // vgk as the stage would find it with grid current fixed at `reading`; `reached`
            // counts inputs where the grid is forward-biased while the current reads zero or less.
            const double vgk = x - (s.components().cathodeResistor * reading +
                                    s.cathodeTable().lookup(x - s.components().gridResistor * reading));
            reached += vgk > 0;
            upstream.take(someConduction);
            EXPECT_TRUE(std::isfinite(processLoading(s, x, upstream)));
            const CouplingHighPass& f = upstream.couplingFilter();
            // Whichever coefficient the filter is using must stay finite and within [0, 1].
            const double k = f.conducting() ? f.conductionCoefficient() : f.coefficient();
            ASSERT_TRUE(std::isfinite(k)) << reading << " " << x;
            ASSERT_GE(k, 0.0) << reading << " " << x;
            ASSERT_LE(k, 1.0) << reading << " " << x;
        }
        // Of the 3000 steps, more than 100 must fall into that case.
        EXPECT_GT(reached, 100) << reading; // the guarded case was exercised
    }
}

TEST_F(UnbypassedStage, NoConductionSideEffectsWhileDisabled)
{
    TGSUnbypassedCathode& s = *stage;
    TGSBypassedCathode upstream("ECC83", inputStage());
    // Conduction is off, so even a swing of about ±78 V must leave the upstream filter plain, with
    // no conduction coefficient set.
    for (int i = 0; i < 5000; ++i)
        processLoading(s, signal(i, 0, 60), upstream);
    EXPECT_FALSE(upstream.couplingFilter().conducting());
    EXPECT_EQ(upstream.couplingFilter().conductionCoefficient(), 0.0);
}

TEST_F(UnbypassedStage, CopySharesTablesAndGivesTheSameOutput)
{
    const TGSUnbypassedCathode& source = *stage;
    TGSUnbypassedCathode copy(source);
    expectSameTables(copy, source);
    // The factor given to buildTables(1.0) in the suite setup travels with the copy.
    EXPECT_EQ(copy.relaxationFactor(), 1.0);
    EXPECT_EQ(copy.conductionThreshold(), source.conductionThreshold());
    TGSUnbypassedCathode fresh("ECC83", secondStage());
    fresh.buildTables(1.0);
    expectIdenticalArrays(copy.cathodeTable(), fresh.cathodeTable());
    expectIdenticalArrays(copy.gridCurrentTable(), fresh.gridCurrentTable());
    expectIdenticalArrays(copy.transferTable(), fresh.transferTable());
    for (int i = 0; i < 20000; ++i)
    {
        const double x = signal(i, 0, 40);
        // The full chain is compared bit for bit, not within a tolerance.
        ASSERT_EQ(copy.couple(copy.processSample(copy.filterInput(x))),
                  fresh.couple(fresh.processSample(fresh.filterInput(x))))
            << i;
    }
}

TEST(TGSCathodeFollower, ConstantInputDecaysWithTheCouplingTimeConstant)
{
    TGSCathodeFollower s("ECC83", driverFollower());
    s.buildTables(0.02);
    EXPECT_EQ(s.transferTable().size(), 3521);
    const double y = s.staticTransfer(200);
    const double first = s.processSample(200);
    // The first output is the step from 352 V to the static transfer of 200 V, scaled by the
    // coupling coefficient, as a high-pass answers a step.
    EXPECT_NEAR(first, (y - 352) * s.couplingFilter().coefficient(), 1e-9);
    // Time constant of the follower's output impedance plus 60 kΩ into 1 µF, in samples; after one
    // of them the output is near e⁻¹ of the first, and after 21 more it has decayed below 1e-6 V.
    const double rc = (s.outputImpedance() + 60000) * 1e-6;
    const int tau = static_cast<int>(std::lround(rc * rate));
    double out = first;
    for (int i = 0; i < tau; ++i)
        out = s.processSample(200);
    EXPECT_NEAR(out / first, std::exp(-1.0), 0.01);
    for (int i = 0; i < 20 * tau; ++i)
        out = s.processSample(200);
    EXPECT_NEAR(out, 0.0, 1e-6);
}

TEST(TGSCathodeFollower, CathodeFollowsTheGridAndNegativeInputsReadZero)
{
    TGSCathodeFollower s("ECC83", outputFollower());
    s.buildTables(0.025);
    const double atZero = s.staticTransfer(0);
    // Every negative grid voltage, even −1e6, reads exactly the table's value at 0 V.
    for (double x : {-1e-3, -0.05, -5.0, -352.0, -1e6})
        EXPECT_EQ(s.transferTable().lookup(x), atZero) << x;
    double previous = s.staticTransfer(10);
    for (double x = 20; x < 340; x += 10)
    {
        const double vk = s.staticTransfer(x);
        EXPECT_GT(vk, previous);
        // Each step up in grid voltage raises the cathode, which stays within 10 V of the grid.
        EXPECT_NEAR(vk, x, 10.0); // within a few volts of the grid
        previous = vk;
    }
}

TEST(TGSCathodeFollower, CopySharesTablesAndGivesTheSameOutput)
{
    auto source = std::make_unique<TGSCathodeFollower>("ECC83", driverFollower());
    source->buildTables(0.02);
    for (int i = 0; i < 100; ++i)
        source->processSample(signal(i, 200, 50));
    TGSCathodeFollower copy(*source);
    expectSameTables(copy, *source);
    // After 100 samples of processing, the copied coupling filter holds 352 as its previous input.
    EXPECT_EQ(copy.couplingFilter().state().previousInput, 352.0);
    EXPECT_EQ(copy.relaxationFactor(), 0.02);
    TGSCathodeFollower fresh("ECC83", driverFollower());
    fresh.buildTables(0.02);
    expectIdenticalArrays(copy.transferTable(), fresh.transferTable());
    source.reset();
    for (int i = 0; i < 20000; ++i)
    {
        const double x = signal(i, 200, 150);
        ASSERT_EQ(copy.processSample(x), fresh.processSample(x)) << i;
    }
}

TEST(StageKernels, ProcessingAllocatesNothing)
{
    TGSBypassedCathode input("ECC83", inputStage());
    TGSUnbypassedCathode second("ECC83", secondStage());
    second.buildTables(1.0);
    TGSCathodeFollower follower("ECC83", driverFollower());
    follower.buildTables(0.02);
    second.setGridConduction(true);
    // Taken after every constructor and buildTables, so only the per-sample loop is counted.
    const long before = allocations.load();
    double sum = 0;
    for (int i = 0; i < 10000; ++i)
    {
        double x = input.coupleUndivided(input.processSample(input.filterInput(signal(i, 0, 5))));
        // The second stage's grid loads the input stage's coupling filter, so the conduction path
        // runs as well.
        x = second.couple(processLoading(second, x, input));
        // The 200 V offset puts the signal around the follower's working grid voltage.
        sum += follower.filterPlate(follower.processSample(x + 200));
    }
    EXPECT_EQ(allocations.load(), before);
    EXPECT_TRUE(std::isfinite(sum));
}

TEST(StageKernels, UnbuiltTablesProcessWithoutFault)
{
    // Tables are never built; processSample must still give finite output from −400 to 400 V, and
    // so must a copy made of such a stage.
    TGSUnbypassedCathode u("ECC83", outputStage());
    TGSCathodeFollower f("ECC83", outputFollower());
    for (double x : {-400.0, 0.0, 5.0, 400.0})
    {
        EXPECT_TRUE(std::isfinite(u.processSample(x)));
        EXPECT_TRUE(std::isfinite(f.processSample(x)));
    }
    TGSUnbypassedCathode copy(u); // copy of an unbuilt stage
    EXPECT_TRUE(std::isfinite(copy.processSample(1.0)));
}
