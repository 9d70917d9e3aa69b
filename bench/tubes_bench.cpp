// Cost of building the amplifier's tube stages and of their per-sample
// kernels. Prints figures; nothing here passes or fails.
//
//   zrv4-bench-tubes [repeats]
#include "engine/AmpCircuit.h"
#include "tubes/TGSBypassedCathode.h"
#include "tubes/TGSCathodeFollower.h"
#include "tubes/TGSUnbypassedCathode.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// 176400 Hz, four times 44.1 kHz; every stage's components are taken at this rate, and the test
// signals are generated at it.
constexpr double innerRate = 44100.0 * 4;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct StageSpec
{
    const char* name;
    int topology; // 0 bypassed, 1 unbypassed, 2 follower
    StageComponents components;
    // Passed to buildTables for topologies 1 and 2. The bypassed stages have no table step, so
    // theirs is 0 and unused.
    double relaxation;
};

// The engine's stages, grid resistances rounded.
const StageSpec stages[] = {
    {"inputStage", 0, AmpCircuit::input.at(innerRate), 0},
    {"leadSecondStage", 0, AmpCircuit::leadSecond.grid(510000).at(innerRate), 0},
    {"secondStage", 1, AmpCircuit::second.grid(42500).at(innerRate), AmpCircuit::secondRelaxation},
    {"leadThirdStage", 1, AmpCircuit::leadThird.grid(370000).at(innerRate), AmpCircuit::leadThirdRelaxation},
    {"driverStage", 0, AmpCircuit::driver.grid(400000).at(innerRate), 0},
    {"driverFollower", 2, AmpCircuit::driverFollower.at(innerRate), AmpCircuit::driverFollowerRelaxation},
    {"outputStage", 1, AmpCircuit::output.at(innerRate), AmpCircuit::outputRelaxation},
    {"outputFollower", 2, AmpCircuit::outputFollower.at(innerRate), AmpCircuit::outputFollowerRelaxation},
};

double sink = 0.0; // keeps results observable

// Seeded noise plus a guitar-like tone, in volts at a stage's grid.
std::vector<double> testSignal(int count, double bias, double amplitude)
{
    std::vector<double> x(count);
    // Fixed seed, so every call yields the same sequence. The multiply-add wraps modulo 2^32, as
    // unsigned arithmetic does.
    unsigned state = 12345u;
    for (int i = 0; i < count; ++i)
    {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits of the state over 2^24 lie in [0, 1), so noise spans [−0.5, 0.5). Scaled
        // by 0.05·amplitude, it rides on a 196 Hz sine about bias.
        const double noise = (state >> 8) * (1.0 / 16777216.0) - 0.5;
        x[i] = bias + amplitude * (std::sin(2 * M_PI * 196.0 * i / innerRate) + 0.05 * noise);
    }
    return x;
}

template <typename Stage> double nanosecondsPerSample(Stage& s, const std::vector<double>& x)
{
    const auto start = Clock::now();
    double acc = 0;
    for (double v : x)
        acc += s.processSample(v);
    sink += acc;
    return millisecondsSince(start) * 1e6 / x.size();
}
} // namespace

int main(int argc, char** argv)
{
    // A non-numeric or non-positive argument makes atoi give at most 0, which is clamped to one
    // repeat.
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::printf("Building each stage (best of %d), ms: construct | buildTables | copy\n", repeats);
    double total = 0, totalCopies = 0;
    for (const StageSpec& spec : stages)
    {
        // Best-of minima start high so the first repeat always replaces them.
        double construct = 1e9, tables = 1e9, copy = 1e9;
        for (int r = 0; r < repeats; ++r)
        {
            auto t0 = Clock::now();
            if (spec.topology == 0)
            {
                TGSBypassedCathode s(AmpCircuit::tube, spec.components);
                construct = std::min(construct, millisecondsSince(t0));
                // Bypassed stages have no buildTables, so their table time is reported as zero.
                tables = 0;
                t0 = Clock::now();
                TGSBypassedCathode c(s);
                copy = std::min(copy, millisecondsSince(t0));
                // Reading a table of the copy keeps the copy in use.
                sink += c.plateCurrentTable().lookup(0);
            }
            else if (spec.topology == 1)
            {
                TGSUnbypassedCathode s(AmpCircuit::tube, spec.components);
                construct = std::min(construct, millisecondsSince(t0));
                t0 = Clock::now();
                s.buildTables(spec.relaxation);
                tables = std::min(tables, millisecondsSince(t0));
                t0 = Clock::now();
                TGSUnbypassedCathode c(s);
                copy = std::min(copy, millisecondsSince(t0));
                sink += c.transferTable().lookup(0);
            }
            else
            {
                TGSCathodeFollower s(AmpCircuit::tube, spec.components);
                construct = std::min(construct, millisecondsSince(t0));
                t0 = Clock::now();
                s.buildTables(spec.relaxation);
                tables = std::min(tables, millisecondsSince(t0));
                t0 = Clock::now();
                TGSCathodeFollower c(s);
                copy = std::min(copy, millisecondsSince(t0));
                sink += c.transferTable().lookup(0);
            }
        }
        std::printf("  %-16s %8.3f | %8.3f | %8.4f\n", spec.name, construct, tables, copy);
        // Totals add each stage's best construction and table times, with copies kept apart.
        total += construct + tables;
        totalCopies += copy;
    }
    // The engine builds these eight (and copies driverStage twice); the
    // second engine copies every stage.
    std::printf("Eight stages built with their tables: %.1f ms; their copies: %.3f ms (%.4f ms each)\n",
                total, totalCopies, totalCopies / 8);

    // 176400·4 = 705600 samples per signal.
    const int n = static_cast<int>(innerRate * 4); // four seconds at the inner rate
    TGSBypassedCathode bypassed(AmpCircuit::tube, stages[0].components);
    TGSUnbypassedCathode unbypassed(AmpCircuit::tube, stages[2].components);
    unbypassed.buildTables(1.0);
    TGSCathodeFollower follower(AmpCircuit::tube, stages[5].components);
    // These three stand for the topologies, reusing specs 0, 2 and 5 with relaxations 1.0 and 0.02
    // as given here.
    follower.buildTables(0.02);
    const auto quiet = testSignal(n, 0.0, 0.5);
    // 20 V swing against 0.5 V for quiet. The printout labels the loud runs as driven into grid
    // conduction, and the ratio sets their cost against the quiet one.
    const auto loud = testSignal(n, 0.0, 20.0);
    // The follower gets 200 ± 60 V, a plate-level signal about its bias.
    const auto plate = testSignal(n, 200.0, 60.0);
    const double nsBypassed = nanosecondsPerSample(bypassed, quiet);
    // Runs on the same stage object right after the quiet pass, so it starts from the state that
    // pass left.
    const double nsBypassedLoud = nanosecondsPerSample(bypassed, loud);
    const double nsUnbypassed = nanosecondsPerSample(unbypassed, quiet);
    const double nsUnbypassedLoud = nanosecondsPerSample(unbypassed, loud);
    const double nsFollower = nanosecondsPerSample(follower, plate);
    std::printf("processSample, ns per sample (4 s at %.0f Hz):\n", innerRate);
    std::printf("  bypassed   %6.2f  (driven into grid conduction %6.2f, ratio %.2f)\n", nsBypassed,
                nsBypassedLoud, nsBypassedLoud / nsBypassed);
    std::printf("  unbypassed %6.2f  (driven into grid conduction %6.2f, ratio %.2f)\n", nsUnbypassed,
                nsUnbypassedLoud, nsUnbypassedLoud / nsUnbypassed);
    std::printf("  follower   %6.2f\n", nsFollower);
    std::printf("(checksum %g)\n", sink);
    return 0;
}
