// The cabinet in the effect core: exact and without delay, finite at every
// rate and block size, bypassed with the amplifier, stored in the state
// chunk, and level-matched on the built-in phrase.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "cabinet/CabinetModels.h"
#include "cabinet/CabinetResponse.h"
#include "cabinet/Resampler.h"
#include "cabinet/UserImpulse.h"
#include "shell/FactoryPresets.h"
#include "shell/StateChunk.h"
#include "tests/SlowBuild.h"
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
    return static_cast<float>(cabinet) / static_cast<float>(ParameterTable::userCabinet());
}

struct Stereo
{
    std::vector<double> left, right;
};

// Lead, so that the amplifier's output is rich; blocks of 333 frames.
Stereo render(double rate, int cabinet, bool stereo, const std::vector<double>& in0,
              const std::vector<double>& in1, std::shared_ptr<const UserImpulse> user = nullptr)
{
    ZRV4Effect fx;
    fx.setSampleRate(rate);
    if (user)
        fx.setUserCabinet(user);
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
// error above 7e-7 of the peak (the partitions' spectra are single
// precision: 1.6e-7 measured), from sample 0, on both sides in stereo.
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
                const double tolerance = 7e-7 * peak(expected);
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
    const double rates[] = {8000.0, 11025.0, 32000.0, 44100.0, 88200.0, 192000.0, 384000.0};
    for (size_t r = 0; r < std::size(rates); ++r)
        for (size_t p = 0; p < std::size(patterns); ++p)
        {
            // The slow builds play every pattern at 44.1 kHz and one, in turn,
            // at each other rate.
            if (!slow_build::fullRepeats() && rates[r] != 44100.0 && p != r % std::size(patterns))
                continue;
            const double rate = rates[r];
            const std::vector<int32_t>& sizes = patterns[p];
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
    const std::vector<uint8_t> chunk = StateChunk::save(source);
    ASSERT_EQ(chunk.size(), StateChunk::size);
    ZRV4Effect target;
    ASSERT_TRUE(StateChunk::load(target, chunk.data(), chunk.size()));
    for (int32_t i = 0; i < kNumParameters; ++i)
        EXPECT_EQ(target.getParameter(i), source.getParameter(i)) << i;

    // The same values as versions 1 (28 values) and 2 (29, the cabinet as
    // one of Off and the built-in ones): 12-byte header, then the values.
    std::vector<uint8_t> old(chunk.begin(), chunk.begin() + 12);
    old.insert(old.end(), chunk.begin() + StateChunk::headerSize,
               chunk.begin() + StateChunk::headerSize + 4 * StateChunk::version2Count);
    old[4] = 2;
    old[8] = static_cast<uint8_t>(StateChunk::version2Count);
    const float cabinet3of4 = 3.0f / static_cast<float>(CabinetModels::count);
    std::memcpy(old.data() + 12 + 4 * kCabinet, &cabinet3of4, 4);
    EXPECT_FALSE(StateChunk::load(target, old.data(), old.size() - 1));
    ASSERT_TRUE(StateChunk::load(target, old.data(), old.size()));
    EXPECT_EQ(target.getParameter(kCabinet), cabinetValue(3));
    old.resize(12 + 4 * kNumVstParameters);
    old[4] = 1;
    old[8] = static_cast<uint8_t>(kNumVstParameters);
    ASSERT_TRUE(StateChunk::load(target, old.data(), old.size()));
    EXPECT_EQ(target.getParameter(kCabinet), 0.0f);
    EXPECT_EQ(target.getParameter(kGainLead), 0.7f);
}

namespace
{

// Integrated loudness after ITU-R BS.1770 at 48 kHz, in LUFS: the K filter
// (its published 48 kHz coefficients), mean square over 400 ms blocks
// overlapping by 75 %, gated at -70 LUFS and then 10 LU below the mean.
double integratedLoudness(const std::vector<float>& x)
{
    const double shelfB[3] = {1.53512485958697, -2.69169618940638, 1.19839281085285};
    const double shelfA[2] = {-1.69065929318241, 0.73248077421585};
    const double highB[3] = {1.0, -2.0, 1.0};
    const double highA[2] = {-1.99004745483398, 0.99007225036621};
    std::vector<double> y(x.begin(), x.end());
    for (const auto& [b, a] : {std::make_pair(shelfB, shelfA), std::make_pair(highB, highA)})
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (double& v : y)
        {
            const double out = b[0] * v + b[1] * x1 + b[2] * x2 - a[0] * y1 - a[1] * y2;
            x2 = x1, x1 = v, y2 = y1, y1 = out, v = out;
        }
    }
    std::vector<double> blocks;
    for (size_t at = 0; at + 19200 <= y.size(); at += 4800)
    {
        double sum = 0.0;
        for (size_t n = at; n < at + 19200; ++n)
            sum += y[n] * y[n];
        blocks.push_back(sum / 19200.0);
    }
    auto gated = [&blocks](double threshold)
    {
        double sum = 0.0;
        int n = 0;
        for (double z : blocks)
            if (-0.691 + 10.0 * std::log10(z) > threshold)
                sum += z, ++n;
        return -0.691 + 10.0 * std::log10(sum / n);
    };
    return gated(gated(-70.0) - 10.0);
}

// A player's response unlike the built-in ones but within what real
// cabinets measure: a 1x15 (resonance at 80 Hz, a broad presence at 2.2 kHz
// without break-up, a smooth top), stored at 44.1 kHz as a file brings it.
std::shared_ptr<UserImpulse> fifteenInchImpulse()
{
    using S = CabinetModels::Section;
    static const S sections[] = {{S::highPass, 65.0, 1.0, 0.0},      {S::peak, 80.0, 1.5, 8.0},
                                 {S::peak, 1300.0, 2.0, -4.0},      {S::peak, 2200.0, 1.0, 8.0},
                                 {S::lowPass, 5000.0, 0.7071, 0.0}, {S::highShelf, 6500.0, 0.7, -14.0}};
    const CabinetModels::Model model{"1x15", "1x15", "", sections, 6, {0.0, 0.0, nullptr, 0}, {}};
    auto impulse = std::make_shared<UserImpulse>();
    impulse->name = "1x15";
    impulse->rate = 44100.0;
    for (double v : CabinetResponse::impulseResponse(model, impulse->rate))
        impulse->left.push_back(static_cast<float>(0.3 * v));
    return impulse;
}

} // namespace

// On the built-in phrase through each channel, every built-in cabinet and a
// player's response play within 1 dB of each other in integrated loudness.
TEST(Cabinet, LoudnessOnEachChannelsPhraseLiesWithinOneDb)
{
    constexpr double rate = 48000.0;
    const std::vector<float> phrase = GuitarPhrase::render(rate);
    const std::shared_ptr<const UserImpulse> user = fifteenInchImpulse();
    // Lead, Rhythm, Clean; a slow build plays Lead alone.
    const float channels[] = {1.0f, 0.5f, 0.0f};
    for (int c = 0; c < slow_build::repeats(3, 1); ++c)
    {
        const float channel = channels[c];
        std::vector<double> levels;
        for (int cabinet = 1; cabinet <= ParameterTable::userCabinet(); ++cabinet)
        {
            ZRV4Effect fx;
            fx.setSampleRate(rate);
            fx.setUserCabinet(user);
            fx.setParameter(kChannel, channel);
            fx.setParameter(kCabinet, cabinetValue(cabinet));
            std::vector<float> out(phrase.size()), right(phrase.size());
            for (size_t at = 0; at < phrase.size(); at += 256)
            {
                const int32_t n = static_cast<int32_t>(std::min<size_t>(256, phrase.size() - at));
                fx.process(phrase.data() + at, phrase.data() + at, out.data() + at, right.data() + at, n);
            }
            levels.push_back(integratedLoudness(out));
            std::printf("channel %.1f  %-26s %6.2f LUFS\n", channel, ParameterTable::cabinetName(cabinet),
                        levels.back());
        }
        const auto range = std::minmax_element(levels.begin(), levels.end());
        EXPECT_LE(*range.second - *range.first, 1.0) << "channel " << channel;
    }
}

namespace
{

// A response of decaying noise with a resonance, `seconds` long at `rate`;
// stereo ones differ per side.
std::shared_ptr<UserImpulse> testImpulse(double rate, bool stereo, double seconds)
{
    auto impulse = std::make_shared<UserImpulse>();
    impulse->name = "test";
    impulse->rate = rate;
    uint32_t seed = 12345;
    for (int side = 0; side < (stereo ? 2 : 1); ++side)
    {
        std::vector<float>& v = side == 0 ? impulse->left : impulse->right;
        v.resize(static_cast<size_t>(seconds * rate));
        for (size_t n = 0; n < v.size(); ++n)
        {
            seed = seed * 1664525u + 1013904223u;
            const double t = static_cast<double>(n) / rate;
            const double noise = static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
            v[n] = static_cast<float>(std::exp(-t / (0.02 + 0.02 * side)) *
                                      (noise + std::sin(2.0 * M_PI * (700.0 + 300.0 * side) * t)));
        }
    }
    return impulse;
}

// Reference conversion by the resampler's design (a Kaiser-windowed sinc of
// 110 dB, cut-off midway between the passband edge and the lower Nyquist
// frequency), evaluated directly tap by tap with the C library's functions.
std::vector<double> referenceConvert(const std::vector<float>& x, double from, double to)
{
    if (from == to)
        return std::vector<double>(x.begin(), x.end());
    const double pass = Resampler::passbandEdge(from, to), stop = 0.5 * std::min(from, to);
    const double cutoff = (pass + stop) / from;
    const double beta = 0.1102 * (Resampler::stopbandDb - 8.7);
    const double width = 2.0 * M_PI * (stop - pass) / from;
    const int half = static_cast<int>(std::ceil((Resampler::stopbandDb - 7.95) / (2.285 * width) / 2.0)) + 1;
    const size_t length = static_cast<size_t>(std::ceil(static_cast<double>(x.size()) * to / from));
    const double windowScale = std::cyl_bessel_i(0.0, beta);
    std::vector<double> y(length);
    for (size_t m = 0; m < length; ++m)
    {
        const double t = static_cast<double>(m) * from / to;
        double sum = 0.0;
        for (long i = static_cast<long>(std::floor(t)) - half; i <= static_cast<long>(t) + half; ++i)
        {
            const double tau = t - static_cast<double>(i), u = tau / half;
            if (i < 0 || i >= static_cast<long>(x.size()) || !(std::fabs(u) < 1.0))
                continue;
            const double sinc = tau == 0.0 ? 1.0 : std::sin(M_PI * cutoff * tau) / (M_PI * cutoff * tau);
            sum += x[static_cast<size_t>(i)] * cutoff * sinc * std::cyl_bessel_i(0.0, beta * std::sqrt(1.0 - u * u)) /
                   windowScale;
        }
        y[m] = sum * from / to;
    }
    return y;
}

} // namespace

// The player's response at 44.1, 48 and 96 kHz, mono and stereo, in a
// 48 kHz instance: each side is the cabinet-off output convolved with the
// response converted by the reference and scaled to the built-in cabinets'
// loudness, within 5e-6 of the peak (single-precision spectra over many
// partitions: 1.0e-6 measured). It is longer than the built-in cabinets'
// room, so the convolvers grow for it.
TEST(Cabinet, UserImpulseIsTheAmplifierConvolvedWithTheResampledResponse)
{
    constexpr double rate = 48000.0;
    const std::vector<double> in0 = testhost::tone<double>(5000, 196.0, 0.5, rate);
    const std::vector<double> in1 = testhost::tone<double>(5000, 247.0, 0.3, rate);
    const Stereo dry = render(rate, 0, true, in0, in1);
    for (double irRate : {44100.0, 48000.0, 96000.0})
    {
        // The reference conversion is the costly part: each side is converted
        // once, the mono response being the stereo one's left side.
        const auto stereoImpulse = testImpulse(irRate, true, 0.2);
        const std::vector<double> reference[2] = {referenceConvert(stereoImpulse->left, irRate, rate),
                                                  referenceConvert(stereoImpulse->right, irRate, rate)};
        for (bool stereo : {false, true})
        {
            const auto impulse = stereo ? stereoImpulse : testImpulse(irRate, false, 0.2);
            ASSERT_EQ(impulse->left, stereoImpulse->left);
            const Stereo wet = render(rate, ParameterTable::userCabinet(), true, in0, in1, impulse);
            std::vector<double> h[2] = {reference[0], reference[stereo ? 1 : 0]};
            const double power = stereo ? 0.5 * (CabinetResponse::loudness(h[0], rate) +
                                                 CabinetResponse::loudness(h[1], rate))
                                        : CabinetResponse::loudness(h[0], rate);
            ASSERT_GT(h[0].size(), 29u * 256u);
            for (int side = 0; side < 2; ++side)
            {
                for (double& v : h[side])
                    v /= std::sqrt(power);
                const std::vector<double> expected = convolve(side == 0 ? dry.left : dry.right, h[side]);
                const std::vector<double>& got = side == 0 ? wet.left : wet.right;
                const double tolerance = 5e-6 * peak(expected);
                ASSERT_GT(peak(expected), 1e-3);
                for (size_t n = 0; n < got.size(); ++n)
                    ASSERT_NEAR(got[n], expected[n], tolerance)
                        << irRate << " Hz, " << (stereo ? "stereo" : "mono") << ", side " << side << ", sample " << n;
            }
        }
    }
}

// The player's response travels in the state: a chunk loaded into a fresh
// effect (no file anywhere) plays the same bits and names the response;
// damaged responses refuse the chunk whole.
TEST(Cabinet, StateChunkCarriesTheUserImpulse)
{
    const std::vector<float> in = testhost::tone<float>(20000, 196.0, 0.5, 48000.0);
    auto play = [&](ZRV4Effect& fx)
    {
        std::vector<float> out0(in.size()), out1(in.size());
        for (size_t at = 0; at < in.size(); at += 512)
        {
            const int32_t n = static_cast<int32_t>(std::min<size_t>(512, in.size() - at));
            fx.process(in.data() + at, in.data() + at, out0.data() + at, out1.data() + at, n);
        }
        out0.insert(out0.end(), out1.begin(), out1.end());
        return out0;
    };
    ZRV4Effect source;
    source.setSampleRate(48000.0);
    source.setParameter(kPluginMode, 1.0f);
    source.setParameter(kCabinet, cabinetValue(ParameterTable::userCabinet()));
    source.setUserCabinet(testImpulse(44100.0, true, 0.3));
    const std::vector<uint8_t> chunk = StateChunk::save(source);
    ZRV4Effect target;
    target.setSampleRate(48000.0);
    ASSERT_TRUE(StateChunk::load(target, chunk.data(), chunk.size()));
    ASSERT_TRUE(target.userCabinet());
    EXPECT_EQ(target.userCabinet()->name, "test");
    EXPECT_EQ(play(target), play(source));
    EXPECT_EQ(StateChunk::save(target), chunk);

    ZRV4Effect untouched;
    for (size_t at : {StateChunk::size + 4 + 4 + 9, StateChunk::size + 4 + 4 + 8 + 4 + 4 + 100})
    {
        std::vector<uint8_t> bad = chunk;
        std::memset(bad.data() + at, 0xff, 4); // NaN rate or sample
        EXPECT_FALSE(StateChunk::load(untouched, bad.data(), bad.size())) << at;
    }
    std::vector<uint8_t> cut(chunk.begin(), chunk.end() - 4);
    EXPECT_FALSE(StateChunk::load(untouched, cut.data(), cut.size()));
    EXPECT_FALSE(untouched.userCabinet());
}

// A cabinet change that waits for a cabinet fade while a waiting switch
// starts (at its own fade's end) is not lost: once every fade has ended, the
// cabinet last chosen plays, as if it had been chosen alone.
TEST(Cabinet, WaitingChangeEndsOnTheCabinetLastChosen)
{
    const std::vector<float> in = testhost::tone<float>(64 * 100, 196.0, 0.5);
    auto play = [&](bool direct)
    {
        ZRV4Effect fx;
        std::vector<float> out(in.size()), right(64);
        for (size_t at = 0; at < in.size(); at += 64)
        {
            if (at == 64 * 10)
                fx.setParameter(kChannel, 1.0f); // a switch fade to 64 * 10 + 882
            if (at == 64 * 12)
                fx.setParameter(kCabinet, cabinetValue(direct ? 3 : 2)); // to 64 * 12 + 882
            if (at == 64 * 13)
                fx.setParameter(kChannel, 0.5f); // waits for the switch fade
            if (at == 64 * 14 && !direct)
                fx.setParameter(kCabinet, cabinetValue(3)); // waits for the cabinet fade
            fx.process(in.data() + at, in.data() + at, out.data() + at, right.data(), 64);
        }
        return std::vector<float>(out.end() - 64 * 40, out.end());
    };
    EXPECT_EQ(play(false), play(true));
}

// A state's response obeys the rules of a file read, and its name can never
// act as a path: anything else refuses the state whole, leaving the effect
// as it was. Finite samples of any size are taken (the response is scaled).
TEST(Cabinet, StateChunkRefusesResponsesNoFileGives)
{
    const auto fillBoth = [](UserImpulse& r, float v)
    {
        std::fill(r.left.begin(), r.left.end(), v);
        std::fill(r.right.begin(), r.right.end(), v);
    };
    const struct
    {
        const char* what;
        std::function<void(UserImpulse&)> change;
        bool taken;
    } cases[] = {
        {"as saved", [](UserImpulse&) {}, true},
        {"silent", [&](UserImpulse& r) { fillBoth(r, 0.0f); }, false},
        {"subnormal", [&](UserImpulse& r) { fillBoth(r, 1e-40f); }, false},
        {"below -120 dBFS", [&](UserImpulse& r) { fillBoth(r, 9e-7f); }, false},
        {"one side silent", [](UserImpulse& r) { std::fill(r.right.begin(), r.right.end(), 0.0f); }, true},
        {"infinite", [](UserImpulse& r) { r.right[5] = std::numeric_limits<float>::infinity(); }, false},
        {"largest floats", [](UserImpulse& r) { r.left[0] = 3.4e38f, r.left[1] = -3.4e38f; }, true},
        {"rate too low", [](UserImpulse& r) { r.rate = 7999.0; }, false},
        {"rate NaN", [](UserImpulse& r) { r.rate = std::nan(""); }, false},
        {"longer than 1 s", [](UserImpulse& r) { r.left.resize(44101, 0.1f), r.right.resize(44101, 0.1f); }, false},
        {"NUL in the name", [](UserImpulse& r) { r.name = std::string("a\0b", 3); }, false},
        {"escape in the name", [](UserImpulse& r) { r.name = "\x1b[2J"; }, false},
        {"C1 control in the name", [](UserImpulse& r) { r.name = "a\xc2\x85"; }, false},
        {"invalid UTF-8", [](UserImpulse& r) { r.name = "caf\xe9"; }, false},
        {"overlong UTF-8", [](UserImpulse& r) { r.name = "\xc0\xaf"; }, false},
        {"surrogate", [](UserImpulse& r) { r.name = "\xed\xa0\x80"; }, false},
        {"path", [](UserImpulse& r) { r.name = "../../etc/passwd"; }, false},
        {"backslash", [](UserImpulse& r) { r.name = "a\\b"; }, false},
        {"parent folder", [](UserImpulse& r) { r.name = ".."; }, false},
        {"dots inside a name", [](UserImpulse& r) { r.name = "V30..57"; }, true},
        {"UTF-8 name", [](UserImpulse& r) { r.name = "Caf\xc3\xa9 4\xc3\x97" "12 \xf0\x9f\x8e\xb8"; }, true},
    };
    float values[kNumParameters];
    for (int32_t i = 0; i < kNumParameters; ++i)
        values[i] = ParameterTable::info(i).defaultValue;
    values[kCabinet] = 1.0f;
    ZRV4Effect target;
    target.setParameter(kCabinet, cabinetValue(2));
    target.setUserCabinet(testImpulse(48000.0, false, 0.1));
    const std::vector<uint8_t> before = StateChunk::save(target);
    for (const auto& c : cases)
    {
        UserImpulse response = *testImpulse(44100.0, true, 0.2);
        c.change(response);
        const std::vector<uint8_t> chunk = StateChunk::write(values, &response);
        ZRV4Effect fresh;
        EXPECT_EQ(StateChunk::load(fresh, chunk.data(), chunk.size()), c.taken) << c.what;
        if (c.taken)
            EXPECT_EQ(StateChunk::save(fresh), chunk) << c.what;
        else
        {
            EXPECT_FALSE(StateChunk::load(target, chunk.data(), chunk.size())) << c.what;
            EXPECT_EQ(StateChunk::save(target), before) << c.what;
        }
    }
}

// A response chosen together with the Cabinet value that plays it (a file
// from the panel) fades in directly from the cabinet playing: every sample
// lies between that cabinet's output and the response's, never toward the
// bare amplifier.
TEST(Cabinet, ChosenResponseFadesInFromTheCabinetPlaying)
{
    const std::vector<float> in = testhost::tone<float>(256 * 40, 196.0, 0.5, 48000.0);
    const auto ir = testImpulse(44100.0, false, 0.2);
    ZRV4Effect builtIn, user, chosen;
    for (ZRV4Effect* fx : {&builtIn, &user, &chosen})
    {
        fx->setSampleRate(48000.0);
        fx->setParameter(kCabinet, cabinetValue(fx == &user ? ParameterTable::userCabinet() : 2));
    }
    user.setUserCabinet(ir);
    std::vector<float> out[3], right(256);
    for (size_t at = 0; at < in.size(); at += 256)
    {
        if (at == 256 * 10)
        {
            chosen.setUserCabinet(ir);
            chosen.setParameter(kCabinet, 1.0f);
        }
        ZRV4Effect* effects[3] = {&builtIn, &user, &chosen};
        for (int i = 0; i < 3; ++i)
        {
            out[i].resize(at + 256);
            effects[i]->process(in.data() + at, in.data() + at, out[i].data() + at, right.data(), 256);
        }
    }
    double peak = 0.0;
    for (float v : out[1])
        peak = std::max(peak, std::fabs(static_cast<double>(v)));
    const float margin = static_cast<float>(1e-6 * peak);
    for (size_t n = 0; n < in.size(); ++n)
    {
        ASSERT_GE(out[2][n], std::min(out[0][n], out[1][n]) - margin) << n;
        ASSERT_LE(out[2][n], std::max(out[0][n], out[1][n]) + margin) << n;
    }
    // It ends on the response.
    EXPECT_EQ(std::vector<float>(out[2].end() - 256, out[2].end()), std::vector<float>(out[1].end() - 256, out[1].end()));
}

// With Cabinet Lock on, factory and user presets (and so program changes)
// and preset files set everything of theirs but the cabinet, and the
// player's response stays;
// off, a preset sets its cabinet. The lock travels in the state, and a chunk
// from before it (29 values) loads unlocked.
TEST(Cabinet, LockKeepsThePlayersCabinetThroughPresetsAndState)
{
    const std::shared_ptr<const UserImpulse> response = testImpulse(44100.0, false, 0.1);
    const float user = cabinetValue(ParameterTable::userCabinet());
    const int last = FactoryPresets::count() - 1;
    float factory[kNumParameters], mine[kNumParameters];
    ASSERT_TRUE(FactoryPresets::values(last, factory));
    std::copy(std::begin(factory), std::end(factory), std::begin(mine));
    mine[kGainLead] = 0.9f;
    mine[kCabinet] = cabinetValue(2);
    for (bool locked : {true, false})
    {
        ZRV4Effect fx;
        fx.setUserCabinet(response);
        fx.setParameter(kCabinet, user);
        fx.setParameter(kCabinetLock, locked ? 1.0f : 0.0f);
        ASSERT_TRUE(FactoryPresets::apply(last, fx));
        EXPECT_EQ(fx.getParameter(kCabinet), locked ? user : factory[kCabinet]) << locked;
        EXPECT_EQ(fx.getParameter(kChannel), factory[kChannel]) << locked;
        FactoryPresets::applyValues(mine, fx);
        EXPECT_EQ(fx.getParameter(kCabinet), locked ? user : mine[kCabinet]) << locked;
        EXPECT_EQ(fx.getParameter(kGainLead), 0.9f) << locked;
        EXPECT_EQ(fx.userCabinet(), response) << locked;
        EXPECT_EQ(fx.getParameter(kCabinetLock), locked ? 1.0f : 0.0f);
        // A preset file's chunk (saved unlocked) likewise.
        fx.setParameter(kCabinet, user);
        const std::vector<uint8_t> file = StateChunk::write(factory, nullptr);
        ASSERT_TRUE(StateChunk::load(fx, file.data(), file.size()));
        EXPECT_EQ(fx.getParameter(kCabinet), locked ? user : factory[kCabinet]) << locked;
        EXPECT_EQ(fx.userCabinet() == response, locked);
        EXPECT_EQ(fx.getParameter(kCabinetLock), locked ? 1.0f : 0.0f);
        EXPECT_EQ(fx.getParameter(kGainLead), factory[kGainLead]) << locked;
    }

    ZRV4Effect source, target;
    source.setParameter(kCabinetLock, 1.0f);
    source.setParameter(kGainLead, 0.7f);
    std::vector<uint8_t> chunk = StateChunk::save(source);
    ASSERT_TRUE(StateChunk::load(target, chunk.data(), chunk.size()));
    EXPECT_EQ(target.getParameter(kCabinetLock), 1.0f);
    chunk.resize(StateChunk::headerSize + 4 * StateChunk::version3FewestCount);
    chunk[4] = static_cast<uint8_t>(StateChunk::version3);
    chunk[8] = static_cast<uint8_t>(StateChunk::version3FewestCount);
    ZRV4Effect fresh;
    ASSERT_TRUE(StateChunk::load(fresh, chunk.data(), chunk.size()));
    EXPECT_EQ(fresh.getParameter(kCabinetLock), 0.0f);
    EXPECT_EQ(fresh.getParameter(kGainLead), 0.7f);
}
