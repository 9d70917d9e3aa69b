// Seeded sessions of what a careless or hostile host may do to an instance,
// for every format's tests: blocks of non-finite, huge, denormal and
// ordinary input; parameter values that are non-finite, out of range or
// ordinary, at random offsets in the next block, with the switches (Channel,
// Mode Rhythm, Oversampling, Bypass, Plugin Mode, Cabinet) and Gain and
// Bright Rhythm chosen often; deactivation and activation at random rates.
// Then the health check: back at the defaults, a deactivated and reactivated
// instance plays a pluck through each channel as a fresh one does.
//
// A target offers
//     void set(int32_t index, double value, int offset); // before the next block, at offset
//     void block(double* in0, double* in1, double* out0, double* out1, int frames);
//     void restart(double rate);                         // deactivate, new rate, activate
#pragma once

#include "shell/ParameterTable.h"
#include "tests/SlowBuild.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

namespace wild
{

constexpr double rates[] = {8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0};
// Rates for the health check, where every sequence renders seconds.
constexpr double checkRates[] = {8000.0, 44100.0, 48000.0, 96000.0};

// How many sequences a test tries: ZRV4_WILD_SEQUENCES if set, otherwise
// `standard`, or a quarter of it (at least 2) in the slow builds.
inline int sequenceCount(int standard)
{
    const char* text = std::getenv("ZRV4_WILD_SEQUENCES");
    const int n = text != nullptr ? std::atoi(text) : 0;
    if (n > 0)
        return n;
    return slow_build::repeats(standard, std::max(2, standard / 4));
}

inline double special(std::mt19937& random)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double values[] = {nan, -nan, inf, -inf, 1.7e308, -1.7e308, 1e30, -1e30, 1e-310, 1e-40, 4.0, -3.0};
    return values[random() % std::size(values)];
}

// One block of input: all of one special value, mixed specials, denormals,
// loud squares, an ordinary tone or silence.
inline void fill(std::mt19937& random, std::vector<double>& x, double rate)
{
    const unsigned kind = random() % 8;
    const double v = special(random);
    const double f = 80.0 + random() % 2000;
    for (size_t n = 0; n < x.size(); ++n)
    {
        switch (kind)
        {
        case 0:
            x[n] = v;
            break;
        case 1:
            x[n] = random() % 3 == 0 ? special(random) : 0.3;
            break;
        case 2:
            x[n] = n % 2 != 0 ? 1e-310 : -1e-40;
            break;
        case 3:
            x[n] = (n / 7) % 2 != 0 ? 1e4 : -1e4;
            break;
        case 4:
        case 5:
            x[n] = 0.5 * std::sin(6.283185307179586 * f * static_cast<double>(n) / rate);
            break;
        default:
            x[n] = 0.0;
        }
    }
}

inline double parameterValue(std::mt19937& random)
{
    switch (random() % 4)
    {
    case 0:
        return special(random);
    case 1:
    {
        const double steps[] = {0.0, 1.0, 0.5, 0.25, 0.75, -0.0, 2.0, -1.0};
        return steps[random() % std::size(steps)];
    }
    default:
        return std::uniform_real_distribution<double>(0.0, 1.0)(random);
    }
}

// `steps` blocks, each after up to 6 changes; one step in ten deactivates
// and activates at a random rate instead. Changes go to parameters below
// `parameters` (the formats offer different numbers of them).
template <class Target> void play(Target& target, unsigned seed, int steps, int32_t parameters)
{
    const int32_t often[] = {kChannel,    kModeRhythm, kOversampling, kBypass,
                             kPluginMode, kCabinet,    kGainRhythm,   kBrightRhythm};
    std::mt19937 random(seed);
    std::vector<double> in0, in1, out0, out1;
    double rate = 44100.0;
    for (int step = 0; step < steps; ++step)
    {
        if (random() % 10 == 0)
        {
            rate = rates[random() % std::size(rates)];
            target.restart(rate);
            continue;
        }
        const int frames = static_cast<int>(random() % (1u << (random() % 11)));
        for (int k = static_cast<int>(random() % 7); k > 0; --k)
        {
            int32_t index = random() % 2 != 0 ? often[random() % std::size(often)]
                                              : static_cast<int32_t>(random() % parameters);
            if (index >= parameters)
                index = kChannel;
            target.set(index, parameterValue(random), frames > 0 ? static_cast<int>(random() % frames) : 0);
        }
        for (auto* x : {&in0, &in1, &out0, &out1})
            x->resize(frames);
        fill(random, in0, rate);
        if (random() % 2 != 0)
            in1 = in0;
        else
            fill(random, in1, rate);
        target.block(in0.data(), in1.data(), out0.data(), out1.data(), frames);
    }
}

template <class Target> void setDefaults(Target& target, int32_t parameters)
{
    for (int32_t i = 0; i < parameters; ++i)
        target.set(i, ParameterTable::info(i).defaultValue, 0);
}

// Left outputs of `seconds` of silence, in blocks of 256.
template <class Target> std::vector<double> silence(Target& target, double rate, double seconds)
{
    const int frames = static_cast<int>(seconds * rate);
    std::vector<double> in(256, 0.0), out0(256), out1(256), heard;
    for (int done = 0; done < frames; done += 256)
    {
        const int n = std::min(256, frames - done);
        std::vector<double> in1 = in;
        target.block(in.data(), in1.data(), out0.data(), out1.data(), n);
        heard.insert(heard.end(), out0.begin(), out0.begin() + n);
    }
    return heard;
}

// Through Clean, Rhythm and Lead in turn: the channel's switch fades out in
// 50 ms of silence, then a 0.15 s pluck plays; the left outputs of the
// plucks one after the other.
template <class Target> std::vector<double> plucks(Target& target, double rate)
{
    std::vector<double> heard;
    const int frames = static_cast<int>(0.15 * rate);
    for (double channel : {0.0, 0.5, 1.0})
    {
        target.set(kChannel, channel, 0);
        silence(target, rate, 0.05);
        std::vector<double> in0(frames), in1(frames), out0(frames), out1(frames);
        for (int n = 0; n < frames; ++n)
        {
            const double t = n / rate;
            in0[n] = in1[n] = 0.4 * std::exp(-t / 0.05) * std::sin(6.283185307179586 * 196.0 * t);
        }
        for (int done = 0; done < frames; done += 256)
            target.block(in0.data() + done, in1.data() + done, out0.data() + done, out1.data() + done,
                         std::min(256, frames - done));
        heard.insert(heard.end(), out0.begin(), out0.end());
    }
    return heard;
}

// Largest difference of a from b relative to b's peak (infinite when a is
// not finite).
inline double relativeDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    double worst = 0.0, peak = 0.0;
    for (size_t n = 0; n < b.size(); ++n)
    {
        if (!std::isfinite(a[n]))
            return std::numeric_limits<double>::infinity();
        worst = std::max(worst, std::fabs(a[n] - b[n]));
        peak = std::max(peak, std::fabs(b[n]));
    }
    return worst / peak;
}

} // namespace wild
