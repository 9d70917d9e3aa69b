// The cabinet in the effect core: exact and without delay, finite at every
// rate and block size, bypassed with the amplifier, stored in the state
// chunk, and level-matched on the built-in phrase.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "cabinet/CabinetModels.h"
#include "cabinet/CabinetResponse.h"
#include "shell/StateChunk.h"
#include "tests/shell/TestHost.h"
#include "shell/ZRV4Effect.h"
#include "tools/render/GuitarPhrase.h"
#include "tests/cabinet/DirectConvolution.h"

namespace
{
using direct_convolution::convolve;
using direct_convolution::peak;

float cabinetValue(int cabinet)
{
    return static_cast<float>(cabinet) / static_cast<float>(CabinetModels::count);
}

struct Stereo
{
    std::vector<double> left, right;
};

// Lead, so that the amplifier's output is rich; blocks of 333 frames.
Stereo render(double rate, int cabinet, bool stereo, const std::vector<double>& in0,
              const std::vector<double>& in1)
{
    ZRV4Effect fx;
    fx.setSampleRate(rate);
    fx.setParameter(kChannel, 1.0f);
    fx.setParameter(kPluginMode, stereo ? 1.0f : 0.0f);
    fx.setParameter(kCabinet, cabinetValue(cabinet));
    Stereo out{std::vector<double>(in0.size()), std::vector<double>(in0.size())};
    for (size_t at = 0; at < in0.size(); at += 333)
    {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(333, in0.size() - at));
        fx.process(in0.data() + at, in1.data() + at, out.left.data() + at, out.right.data() + at, n);
    }
    return out;
}

} // namespace

// With a cabinet on from the start, each output is the cabinet-off output
// convolved with that cabinet's impulse response at the rate: no delay, no
// error above 1e-9 of the peak, from sample 0, on both sides in stereo.
TEST(Cabinet, IsTheAmplifierConvolvedWithTheImpulseResponseFromSampleZero)
{
    for (double rate : {44100.0, 96000.0})
    {
        const std::vector<double> in0 = testhost::tone<double>(6000, 196.0, 0.5, rate);
        const std::vector<double> in1 = testhost::tone<double>(6000, 247.0, 0.3, rate);
        for (int cabinet = 1; cabinet <= CabinetModels::count; ++cabinet)
        {
            const bool stereo = cabinet == CabinetModels::count;
            const Stereo dry = render(rate, 0, stereo, in0, in1);
            const Stereo wet = render(rate, cabinet, stereo, in0, in1);
            const std::vector<double> h = CabinetResponse::impulseResponse(CabinetModels::models[cabinet - 1], rate);
            for (int side = 0; side < 2; ++side)
            {
                const std::vector<double> expected = convolve(side == 0 ? dry.left : dry.right, h);
                const std::vector<double>& got = side == 0 ? wet.left : wet.right;
                const double tolerance = 1e-9 * peak(expected);
                ASSERT_GT(peak(expected), 1e-3);
                for (size_t n = 0; n < got.size(); ++n)
                    ASSERT_NEAR(got[n], expected[n], tolerance)
                        << CabinetModels::models[cabinet - 1].name << ", " << rate << " Hz, side " << side
                        << ", sample " << n;
            }
        }
    }
}

// Whatever rate from 8 to 384 kHz and whatever blocks a host sends (single
// frames, odd sizes, 8192, sizes changing each block), with cabinet changes
// on the way: the output stays finite and sounds.
TEST(Cabinet, EveryRateAndBlockSizeGivesFiniteOutput)
{
    const std::vector<int32_t> patterns[] = {{1}, {7, 1, 63, 250}, {8192}, {3, 4097, 1, 511, 2048, 17}};
    for (double rate : {8000.0, 11025.0, 32000.0, 44100.0, 88200.0, 192000.0, 384000.0})
        for (const std::vector<int32_t>& sizes : patterns)
        {
            ZRV4Effect fx;
            fx.setSampleRate(rate);
            fx.setParameter(kPluginMode, 1.0f);
            fx.setParameter(kCabinet, cabinetValue(1));
            const size_t frames = static_cast<size_t>(rate * 0.15);
            const std::vector<float> in = testhost::tone<float>(frames, 220.0, 0.5, rate);
            std::vector<float> out0(frames), out1(frames);
            size_t at = 0;
            for (size_t b = 0; at < frames; ++b)
            {
                if (b == 3)
                    fx.setParameter(kCabinet, cabinetValue(CabinetModels::count));
                const int32_t n = static_cast<int32_t>(std::min<size_t>(sizes[b % sizes.size()], frames - at));
                fx.process(in.data() + at, in.data() + at, out0.data() + at, out1.data() + at, n);
                at += static_cast<size_t>(n);
            }
            double energy = 0.0;
            for (size_t n = 0; n < frames; ++n)
            {
                ASSERT_TRUE(std::isfinite(out0[n]) && std::isfinite(out1[n])) << rate << " Hz, sample " << n;
                energy += static_cast<double>(out0[n]) * out0[n];
            }
            EXPECT_GT(energy, 0.0) << rate << " Hz";
        }
}

// The cabinet is bypassed with the amplifier: bypass still plays the input
// delayed by the latency, to the bit.
TEST(Cabinet, BypassPassesTheDelayedInput)
{
    const std::vector<float> in0 = testhost::tone<float>(3000, 196.0, 0.9);
    const std::vector<float> in1 = testhost::tone<float>(3000, 247.0, 0.7);
    ZRV4Effect fx;
    fx.setParameter(kCabinet, cabinetValue(2));
    fx.setParameter(kBypass, 1.0f);
    std::vector<float> out0(in0.size()), out1(in0.size());
    for (size_t at = 0; at < in0.size(); at += 300)
        fx.process(in0.data() + at, in1.data() + at, out0.data() + at, out1.data() + at, 300);
    const size_t delay = static_cast<size_t>(fx.latencySamples());
    for (size_t n = 0; n < in0.size(); ++n)
    {
        ASSERT_EQ(out0[n], n < delay ? 0.0f : in0[n - delay]) << n;
        ASSERT_EQ(out1[n], n < delay ? 0.0f : in1[n - delay]) << n;
    }
}

// A chunk saved before the cabinet existed (version 1, 28 values) loads with
// the cabinet Off; a chunk with a cabinet comes back exactly.
TEST(Cabinet, StateChunkKeepsTheCabinetAndOldChunksLoadWithItOff)
{
    ZRV4Effect source;
    source.setParameter(kCabinet, cabinetValue(3));
    source.setParameter(kGainLead, 0.7f);
    uint8_t chunk[StateChunk::size];
    StateChunk::save(source, chunk);
    ZRV4Effect target;
    ASSERT_TRUE(StateChunk::load(target, chunk, sizeof(chunk)));
    for (int32_t i = 0; i < kNumParameters; ++i)
        EXPECT_EQ(target.getParameter(i), source.getParameter(i)) << i;

    // The same values as version 1: header, then the first 28 values.
    uint8_t old[StateChunk::headerSize + 4 * kNumVstParameters];
    std::copy(chunk, chunk + sizeof(old), old);
    old[4] = 1;
    old[8] = static_cast<uint8_t>(kNumVstParameters);
    EXPECT_FALSE(StateChunk::load(target, old, sizeof(old) - 1));
    EXPECT_FALSE(StateChunk::load(target, chunk, sizeof(old))); // version 2 cut short
    ASSERT_TRUE(StateChunk::load(target, old, sizeof(old)));
    EXPECT_EQ(target.getParameter(kCabinet), 0.0f);
    EXPECT_EQ(target.getParameter(kGainLead), 0.7f);
}

// On the built-in phrase through the default Clean channel, the cabinets'
// output levels lie within 2 dB of each other.
TEST(Cabinet, LevelsOnThePhraseLieWithinTwoDb)
{
    constexpr double rate = 48000.0;
    const std::vector<float> phrase = GuitarPhrase::render(rate);
    std::vector<double> levels;
    for (int cabinet = 1; cabinet <= CabinetModels::count; ++cabinet)
    {
        ZRV4Effect fx;
        fx.setSampleRate(rate);
        fx.setParameter(kCabinet, cabinetValue(cabinet));
        std::vector<float> out(phrase.size()), right(phrase.size());
        for (size_t at = 0; at < phrase.size(); at += 256)
        {
            const int32_t n = static_cast<int32_t>(std::min<size_t>(256, phrase.size() - at));
            fx.process(phrase.data() + at, phrase.data() + at, out.data() + at, right.data() + at, n);
        }
        double sum = 0.0;
        for (float s : out)
            sum += static_cast<double>(s) * s;
        levels.push_back(10.0 * std::log10(sum / static_cast<double>(out.size())));
        std::printf("%-26s %6.2f dBFS RMS\n", CabinetModels::models[cabinet - 1].name, levels.back());
    }
    const auto range = std::minmax_element(levels.begin(), levels.end());
    EXPECT_LE(*range.second - *range.first, 2.0);
}
