// The format-neutral effect core: parameter changes stored from any thread
// and applied by the audio thread before its next block.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "engine/ZRV4.h"
#include "shell/ZRV4Effect.h"
#include "tests/WildSession.h"
#include "tests/shell/ClickEnergy.h"
#include "tests/shell/OversamplerDelay.h"
#include "tests/shell/TestHost.h"

namespace
{

struct Change
{
    int32_t index;
    float value;
};

// Random changes of every parameter, with the values hosts send: switch
// thresholds, range ends, out-of-range values and NaN. Half of them go to the
// parameters whose effect depends on earlier values (selections, modes).
std::vector<std::vector<Change>> randomChanges(unsigned seed, int blocks)
{
    const float values[] = {
        0.0f, 0.3f, 0.5f, 0.51f, 0.8f, 1.0f, 1.5f, -0.2f, std::numeric_limits<float>::quiet_NaN()};
    const int32_t selections[] = {kChannel, kOversampling, kPluginMode, kBypass, kModeRhythm};
    std::mt19937 rng(seed);
    std::vector<std::vector<Change>> changes(blocks);
    for (auto& between : changes)
    {
        const int n = static_cast<int>(rng() % 9);
        for (int k = 0; k < n; ++k)
        {
            const int32_t index =
                rng() % 2 != 0 ? selections[rng() % 5] : static_cast<int32_t>(rng() % kNumParameters);
            between.push_back({index, values[rng() % 9]});
        }
    }
    return changes;
}

// Renders blocks of a stereo tone with the changes before each block. One by
// one, an empty block after every change makes each reach the engines before
// the next, as when changes took effect at once.
std::vector<double> render(const std::vector<std::vector<Change>>& changes, bool oneByOne)
{
    constexpr int32_t frames = 200;
    ZRV4Effect fx;
    const std::vector<double> in0 = testhost::tone<double>(frames * changes.size(), 196.0, 0.4);
    const std::vector<double> in1 = testhost::tone<double>(frames * changes.size(), 247.0, 0.3);
    std::vector<double> out0(in0.size()), out1(in0.size()), both;
    for (size_t b = 0; b < changes.size(); ++b)
    {
        for (const Change& c : changes[b])
        {
            fx.setParameter(c.index, c.value);
            if (oneByOne)
                fx.process(static_cast<const double*>(nullptr), nullptr, nullptr, nullptr, 0);
        }
        const size_t at = b * frames;
        fx.process(in0.data() + at, in1.data() + at, out0.data() + at, out1.data() + at, frames);
    }
    both = out0;
    both.insert(both.end(), out1.begin(), out1.end());
    return both;
}

TEST(EffectCore, ChangesBetweenBlocksSoundAsIfAppliedOneByOne)
{
    for (unsigned seed : {1u, 2u, 3u})
    {
        SCOPED_TRACE(seed);
        const auto changes = randomChanges(seed, 40);
        const std::vector<double> batched = render(changes, false);
        EXPECT_EQ(batched, render(changes, true));
        double energy = 0.0;
        for (double v : batched)
            energy += v * v;
        EXPECT_GT(energy, 1e-3);
    }
}

TEST(EffectCore, ChangesWaitForTheNextBlock)
{
    ZRV4Effect fx;
    fx.setParameter(kChannel, 0.9f);
    fx.setParameter(kOversampling, 1.0f);
    EXPECT_TRUE(fx.setSampleRate(96000.0));
    // Stored and readable at once, in force with the next block.
    EXPECT_EQ(fx.getParameter(kChannel), 0.9f);
    EXPECT_EQ(fx.requestedFactor(), OversamplingFactor::x8);
    EXPECT_EQ(fx.leftEngine().channel(), 1u);
    EXPECT_EQ(fx.leftEngine().oversamplingFactor(), 4u);
    EXPECT_EQ(fx.latencySamples(), ZRV4Effect::latencyFor(OversamplingFactor::x4));
    fx.process(static_cast<const float*>(nullptr), nullptr, nullptr, nullptr, 0);
    EXPECT_FALSE(fx.hasPendingChanges());
    for (const ZRV4* engine : {&fx.leftEngine(), &fx.rightEngine()})
    {
        EXPECT_EQ(engine->channel(), 3u);
        EXPECT_EQ(engine->oversamplingFactor(), 8u);
        EXPECT_DOUBLE_EQ(engine->sampleRate(), 96000.0);
    }
    EXPECT_EQ(fx.latencySamples(), ZRV4Effect::latencyFor(OversamplingFactor::x8));

    // Resuming applies what was set while suspended.
    fx.setParameter(kOversampling, 0.0f);
    fx.resume();
    EXPECT_EQ(fx.leftEngine().oversamplingFactor(), 2u);
    EXPECT_FALSE(fx.setSampleRate(0.0));
    EXPECT_DOUBLE_EQ(fx.getSampleRate(), 96000.0);
}

// Regression: a factor change from another thread while the audio thread
// processed rewrote coefficients and stage rates under it, and the instance
// went on differently from one given the change between blocks, some went
// silent. Now the change lands whole at a block boundary: the render equals
// one with the change made between those same blocks on one thread.
TEST(EffectCore, FactorChangeFromAnotherThreadLandsBetweenBlocks)
{
    constexpr int32_t frames = 64;
    constexpr int blocks = 300;
    const std::vector<float> in = testhost::tone<float>(frames * blocks, 165.0, 0.5);
    for (int run = 0; run < 6; ++run)
    {
        SCOPED_TRACE(run);
        const float factorValue = run % 2 == 0 ? 1.0f : 0.0f;
        const int32_t newDelay =
            ZRV4Effect::latencyFor(run % 2 == 0 ? OversamplingFactor::x8 : OversamplingFactor::x2);
        // The changer waits until processing runs, then changes at once (after a
        // pause that differs per run); processing waits for the change before
        // its last blocks, so that it lands within the render however the
        // threads are scheduled.
        std::atomic<bool> processing{false}, changed{false};
        auto render = [&](ZRV4Effect& fx, int changeBefore, int* landed)
        {
            std::vector<float> out0(in.size()), out1(in.size());
            fx.setParameter(kPluginMode, 1.0f);
            fx.setParameter(kChannel, run < 3 ? 1.0f : 0.5f);
            for (int b = 0; b < blocks; ++b)
            {
                if (b == changeBefore)
                    fx.setParameter(kOversampling, factorValue);
                if (landed != nullptr && b == 20)
                    processing = true;
                if (landed != nullptr && b == blocks - 20)
                    while (!changed)
                        std::this_thread::yield();
                const size_t at = static_cast<size_t>(b) * frames;
                fx.process(in.data() + at, in.data() + at, out0.data() + at, out1.data() + at, frames);
                if (landed != nullptr && *landed < 0 && fx.latencySamples() == newDelay)
                    *landed = b;
            }
            out0.insert(out0.end(), out1.begin(), out1.end());
            return out0;
        };
        ZRV4Effect threaded;
        int landed = -1;
        std::thread changer(
            [&]
            {
                while (!processing)
                    std::this_thread::yield();
                std::this_thread::sleep_for(std::chrono::microseconds(100 * run));
                threaded.setParameter(kOversampling, factorValue);
                changed = true;
            });
        const std::vector<float> a = render(threaded, -1, &landed);
        changer.join();
        ASSERT_GE(landed, 0);
        ZRV4Effect between;
        EXPECT_EQ(a, render(between, landed, nullptr)) << "change landed before block " << landed;
    }
}

// The reported delays are what the oversampler states, and they agree with
// its impulse response: the whole number of host samples closest to its phase
// delay from 100 Hz to 5 kHz (at 44.1 kHz; the delay in samples does not
// depend on the rate), whose ends the stated phase delay matches.
TEST(EffectCore, LatencyIsTheOversamplersLowFrequencyDelay)
{
    using namespace oversampler_delay;
    for (unsigned stages : {1u, 2u, 3u})
    {
        const unsigned factor = 1u << stages;
        SCOPED_TRACE(factor);
        const std::vector<double> delays = phaseDelays(impulseResponse(factor), 100.0, 5000.0, 44100.0);
        EXPECT_EQ(ZRV4Effect::latencyFor(static_cast<OversamplingFactor>(stages)), bestWholeDelay(delays));
        EXPECT_NEAR(OversamplingStages::phaseDelay(stages, 100.0 / 44100.0), delays.front(), 1e-6);
        EXPECT_NEAR(OversamplingStages::phaseDelay(stages, 5000.0 / 44100.0), delays.back(), 1e-6);
    }
}

// Peak of the output of `seconds` of silence, in blocks of 512.
double silencePeak(ZRV4Effect& fx, double seconds)
{
    const int32_t block = 512;
    std::vector<float> zeros(block, 0.0f), out0(block), out1(block);
    double peak = 0.0;
    for (long n = static_cast<long>(seconds * fx.getSampleRate()); n > 0; n -= block)
    {
        const int32_t frames = static_cast<int32_t>(std::min<long>(n, block));
        fx.process(zeros.data(), zeros.data(), out0.data(), out1.data(), frames);
        for (int32_t i = 0; i < frames; ++i)
            peak = std::max(peak, static_cast<double>(std::abs(out0[i])));
    }
    return peak;
}

// Regression: a new instance put out a transient on silence (Clean -64 dBFS,
// Rhythm Mode on -6 dBFS), because the engine's warm-up left states unsettled.
// Now silence stays below -120 dBFS from the first sample on, in every channel
// and mode, at every factor and after every factor change, also at the
// highest rate (where the tone circuits' states are scaled the most).
TEST(EffectCore, NewInstancePlaysSilenceFromTheFirstSample)
{
    const float factors[] = {0.0f, 0.5f, 1.0f};
    const struct
    {
        const char* name;
        float channel;
        bool mode;
        double rate;
        std::vector<float> startFactors;
    } cases[] = {{"Clean", 0.0f, false, 44100.0, {0.0f, 0.5f, 1.0f}},
                 {"Rhythm", 0.5f, false, 44100.0, {0.0f, 0.5f, 1.0f}},
                 {"Rhythm Mode", 0.5f, true, 44100.0, {0.0f, 0.5f, 1.0f}},
                 {"Lead", 1.0f, false, 44100.0, {0.0f, 0.5f, 1.0f}},
                 {"Clean at 384 kHz", 0.0f, false, 384000.0, {1.0f}},
                 {"Lead at 384 kHz", 1.0f, false, 384000.0, {1.0f}}};
    for (const auto& c : cases)
        for (float factor : c.startFactors)
        {
            SCOPED_TRACE(testing::Message() << c.name << ", Oversampling " << factor);
            ZRV4Effect fx;
            fx.setSampleRate(c.rate);
            fx.setParameter(kChannel, c.channel);
            fx.setParameter(kModeRhythm, c.mode ? 1.0f : 0.0f);
            fx.setParameter(kOversampling, factor);
            fx.resume();
            EXPECT_LT(silencePeak(fx, 0.2), 1e-6);
            for (float next : factors)
            {
                fx.setParameter(kOversampling, next);
                EXPECT_LT(silencePeak(fx, 0.05), 1e-6) << "after the change to " << next;
            }
        }
}

// Regression: the same input sounded different after 0, 1 or 2 s of
// silence, by up to 2e-3 of peak, until the engine had settled. Now a new
// instance is settled: the render is the same either way.
TEST(EffectCore, RenderDoesNotDependOnTheSilenceBeforeIt)
{
    const std::vector<double> in = testhost::tone<double>(11025, 110.0, 0.3);
    for (float channel : {0.0f, 0.5f, 1.0f})
    {
        auto render = [&](double idle)
        {
            ZRV4Effect fx;
            fx.setParameter(kChannel, channel);
            silencePeak(fx, idle);
            std::vector<double> out0(in.size()), out1(in.size());
            fx.process(in.data(), in.data(), out0.data(), out1.data(), static_cast<int32_t>(in.size()));
            return out0;
        };
        const std::vector<double> atOnce = render(0.0), later = render(1.0);
        double error = 0.0, peak = 0.0;
        for (size_t n = 0; n < in.size(); ++n)
        {
            error = std::max(error, std::abs(atOnce[n] - later[n]));
            peak = std::max(peak, std::abs(atOnce[n]));
        }
        EXPECT_GT(peak, 1e-2) << "channel " << channel;
        EXPECT_LT(error, 1e-9 * peak) << "channel " << channel;
    }
}

// Regression: switching channel, Rhythm mode, factor, bypass or mono and
// stereo, or moving a level between two blocks clicked, up to -42 dBFS above
// 6 kHz for a -20 dBFS sine. Now every change fades: its click stays at
// -85 dBFS or below, in every channel, at 44.1 and 96 kHz.
class ClickFreeChange : public testing::TestWithParam<size_t>
{
};

TEST_P(ClickFreeChange, StaysBelowMinus85Dbfs)
{
    for (double rate : {44100.0, 96000.0})
        for (float channel : {0.0f, 0.5f, 1.0f})
        {
            const click_energy::Case c = click_energy::changes(channel)[GetParam()];
            EXPECT_LE(click_energy::clickDb(rate, c, 0.15), -85.0)
                << c.name << ", channel " << channel << ", " << rate << " Hz";
        }
}

INSTANTIATE_TEST_SUITE_P(EffectCore, ClickFreeChange,
                         testing::Range<size_t>(0, click_energy::changes(0.0f).size()));

// Regression: bypass passed the input through undelayed while the effect
// reported its oversampler's latency, so a host that compensates it played
// the bypassed track early. Now the output is the input delayed by exactly
// the reported latency, to the bit, at every factor and for a Plugin Mode
// that passes through as well.
TEST(EffectCore, BypassIsTheInputDelayedByTheLatency)
{
    const std::vector<float> in0 = testhost::tone<float>(3000, 196.0, 0.9);
    const std::vector<float> in1 = testhost::tone<float>(3000, 247.0, 0.7);
    for (const click_energy::Setting pass : {click_energy::Setting{kBypass, 1.0f}, {kPluginMode, 0.5f}})
        for (float factor : {0.0f, 0.5f, 1.0f})
        {
            SCOPED_TRACE(testing::Message() << "parameter " << pass.index << ", Oversampling " << factor);
            ZRV4Effect fx;
            fx.setParameter(kOversampling, factor);
            fx.setParameter(pass.index, pass.value);
            std::vector<float> out0(in0.size()), out1(in0.size());
            for (size_t at = 0; at < in0.size(); at += 300)
                fx.process(in0.data() + at, in1.data() + at, out0.data() + at, out1.data() + at, 300);
            const size_t delay = static_cast<size_t>(fx.latencySamples());
            EXPECT_EQ(delay,
                      static_cast<size_t>(ZRV4Effect::latencyFor(factor == 0.0f   ? OversamplingFactor::x2
                                                                 : factor == 1.0f ? OversamplingFactor::x8
                                                                                  : OversamplingFactor::x4)));
            for (size_t n = 0; n < in0.size(); ++n)
            {
                ASSERT_EQ(out0[n], n < delay ? 0.0f : in0[n - delay]) << n;
                ASSERT_EQ(out1[n], n < delay ? 0.0f : in1[n - delay]) << n;
            }
        }
}

// Hosts that apply changes at sample offsets split their block there: a fade
// runs on through any number of short blocks exactly as through one.
TEST(EffectCore, FadesDoNotDependOnTheBlockSizes)
{
    const std::vector<double> in0 = testhost::tone<double>(4096, 110.0, 0.5);
    const std::vector<double> in1 = testhost::tone<double>(4096, 147.0, 0.5);
    int fadingBlocks = 0;
    auto render = [&](bool irregular)
    {
        ZRV4Effect fx;
        fadingBlocks = 0;
        std::vector<double> out0(in0.size()), out1(in0.size());
        int32_t at = 0, step = 0;
        while (at < static_cast<int32_t>(in0.size()))
        {
            if (at == 1024)
            {
                fx.setParameter(kChannel, 1.0f);
                fx.setParameter(kPluginMode, 1.0f);
                fx.setParameter(kInputLevel, 0.9f);
            }
            if (at == 2048)
                fx.setParameter(kBypass, 1.0f);
            const int32_t next = at < 1024 ? 1024 : at < 2048 ? 2048 : static_cast<int32_t>(in0.size());
            const int32_t frames = std::min(irregular ? 1 + (step++ * 37) % 29 : 256, next - at);
            fx.process(in0.data() + at, in1.data() + at, out0.data() + at, out1.data() + at, frames);
            fadingBlocks += fx.isFading() ? 1 : 0;
            at += frames;
        }
        out0.insert(out0.end(), out1.begin(), out1.end());
        return out0;
    };
    const std::vector<double> whole = render(false);
    EXPECT_EQ(whole, render(true));
    // The fades (20 ms and 10 ms) ran on over many of the short blocks.
    EXPECT_GT(fadingBlocks, 40);
    EXPECT_NE(whole[1024 + 600], 0.0);
}

} // namespace

namespace
{

// The core as a host drives it: changes split the block where they come,
// restart is a suspend, a new rate and resume. Every value set is checked
// against what the core must keep: a non-finite one leaves the previous
// value, a finite one is conformed.
struct WildCore
{
    struct Change
    {
        int32_t index;
        float value;
        int offset;
    };
    ZRV4Effect fx;
    std::vector<Change> queued;

    void set(int32_t index, double value, int offset)
    {
        // As a host's conversion rounds it: beyond the float range is infinite.
        const float v = std::fabs(value) > std::numeric_limits<float>::max()
                            ? std::copysign(std::numeric_limits<float>::infinity(), value)
                            : static_cast<float>(value);
        queued.push_back({index, v, offset});
    }
    void apply(const Change& c)
    {
        const float before = fx.getParameter(c.index);
        fx.setParameter(c.index, c.value);
        const float expected = std::isfinite(c.value) ? ParameterTable::conform(c.index, c.value) : before;
        EXPECT_EQ(fx.getParameter(c.index), expected) << "index " << c.index << " set to " << c.value;
    }
    void block(double* in0, double* in1, double* out0, double* out1, int frames)
    {
        std::stable_sort(queued.begin(), queued.end(),
                         [](const Change& a, const Change& b) { return a.offset < b.offset; });
        int at = 0;
        size_t next = 0;
        while (at < frames || next < queued.size())
        {
            for (; next < queued.size() && queued[next].offset <= at; ++next)
                apply(queued[next]);
            const int end = next < queued.size() ? std::min(queued[next].offset, frames) : frames;
            fx.process(in0 + at, in1 + at, out0 + at, out1 + at, end - at);
            // Whatever came in, each block leaves the engines sound.
            for (const ZRV4* engine : {&fx.leftEngine(), &fx.rightEngine()})
                EXPECT_TRUE(engine->circuit()->isWithin(ZRV4::stateLimit)) << "after frame " << end;
            at = std::max(end, at);
            if (at >= frames)
                for (; next < queued.size(); ++next)
                    apply(queued[next]);
        }
        queued.clear();
    }
    void restart(double rate)
    {
        fx.setSampleRate(rate);
        fx.resume();
    }
};

} // namespace

// Regression: after wild input and parameter values, switches and restarts,
// an instance set back to its defaults and restarted played plucks off a
// fresh instance's by 10 % to 200 % of their peak, and kept non-finite
// values. Now values are checked where they enter, each block leaves the
// engines sound, and a restart starts as a fresh instance.
TEST(EffectCore, AnyWildSessionEndsAsAFreshInstance)
{
    const int sequences = wild::sequenceCount(40);
    unsigned long recoveries = 0;
    for (int s = 0; s < sequences; ++s)
    {
        const unsigned seed = 1000u + static_cast<unsigned>(s);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        WildCore played;
        wild::play(played, seed, 40, kNumParameters);
        recoveries += played.fx.leftEngine().recoveryCount() + played.fx.rightEngine().recoveryCount();
        const double rate = wild::checkRates[seed % std::size(wild::checkRates)];
        wild::setDefaults(played, kNumParameters);
        played.restart(rate);
        WildCore fresh;
        fresh.restart(rate);
        EXPECT_LE(wild::relativeDifference(wild::plucks(played, rate), wild::plucks(fresh, rate)), 1e-9);
    }
    std::printf("[ wild     ] %d sequences tried, %lu recoveries\n", sequences, recoveries);
}

// A finite state far beyond any supply (a cathode at 1e298 V) is broken: at
// the block's end the engine is rebuilt from the values in force, and from
// the next block on plays as a fresh instance with them.
TEST(EffectCore, BrokenStateIsRebuiltFromTheValuesInForce)
{
    const std::vector<double> pluck = testhost::tone<double>(4096, 196.0, 0.4);
    auto settle = [](ZRV4Effect& fx)
    {
        for (auto [index, value] : {std::pair{kChannel, 0.5f},
                                    {kTrebleRhythm, 0.8f},
                                    {kGainRhythm, 0.7f},
                                    {kBrightRhythm, 1.0f},
                                    {kInputLevel, 0.6f},
                                    {kOversampling, 1.0f}})
            fx.setParameter(index, value);
    };
    ZRV4Effect broken, fresh;
    settle(broken);
    settle(fresh);
    std::vector<double> out0(pluck.size()), out1(pluck.size()), expected0(pluck.size()),
        expected1(pluck.size());
    broken.process(pluck.data(), pluck.data(), out0.data(), out1.data(), 512);
    for (const ZRV4* engine : {&broken.leftEngine(), &broken.rightEngine()})
    {
        // Fault injection: the engines offer their blocks for inspection only.
        auto& stage = const_cast<ChannelBlocks*>(engine->circuit())->inputStage;
        TriodeGainStage::State s = stage.state();
        s.cathodeVoltage = 1e298;
        stage.setState(s);
    }
    broken.process(pluck.data(), pluck.data(), out0.data(), out1.data(), 512);
    EXPECT_EQ(broken.leftEngine().recoveryCount(), 1u);
    broken.process(pluck.data(), pluck.data(), out0.data(), out1.data(), static_cast<int32_t>(pluck.size()));
    fresh.process(pluck.data(), pluck.data(), expected0.data(), expected1.data(),
                  static_cast<int32_t>(pluck.size()));
    EXPECT_LE(wild::relativeDifference(out0, expected0), 1e-9);
}
