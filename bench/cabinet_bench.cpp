// The cabinet's cost against the amplifier's: each built-in cabinet's
// convolution (mono: one convolver; stereo: one per side) against the Lead
// channel at 4x (mono: one engine; stereo: two), at 44.1, 48 and 96 kHz, on
// the built-in guitar phrase, in host samples per second and as a share of
// the amplifier. Best of three runs each. Then the player's impulse response
// of 1 s (the longest used whole, here a stereo one recorded at 48 kHz) at
// each rate.
//
//   zrv4-bench-cabinet
#include "cabinet/CabinetModels.h"
#include "cabinet/CabinetSet.h"
#include "cabinet/Convolver.h"
#include "cabinet/UserImpulse.h"
#include "engine/ZRV4.h"
#include "tools/render/GuitarPhrase.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr double audioSeconds = 4.0;

std::vector<double> signal(double rate)
{
    const std::vector<float> phrase = GuitarPhrase::render(rate);
    std::vector<double> x(static_cast<size_t>(audioSeconds * rate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.05 * phrase[i % phrase.size()];
    return x;
}

// Host samples per second of the best of three runs of f over x; sum keeps
// the output observable.
template <typename F> double speed(const std::vector<double>& x, F f, double& sum)
{
    double best = 0.0;
    for (int run = 0; run < 3; ++run)
    {
        const auto start = Clock::now();
        for (double v : x)
            sum += f(v);
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        best = std::max(best, static_cast<double>(x.size()) / s);
    }
    return best;
}

} // namespace

int main()
{
    double sum = 0.0;
    std::unique_ptr<ZRV4> prototype(new ZRV4(true));
    std::printf("cost of each cabinet as a share of the Lead 4x amplifier (x real time in brackets)\n\n");
    std::printf("%-26s %8s %22s %22s\n", "", "rate", "mono", "stereo");
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        const std::vector<double> x = signal(rate);
        ZRV4 left(*prototype), right(*prototype);
        for (ZRV4* e : {&left, &right})
        {
            e->setSampleRate(static_cast<float>(rate));
            e->setChannel(1.0f);
            e->setOversampling(4);
        }
        const double ampMono = speed(x, [&](double v) { return left.processSample(v); }, sum);
        const double ampStereo = speed(
            x,
            [&](double v)
            {
                double a, b;
                ZRV4::processStereo(left, right, v, -v, a, b);
                return a + b;
            },
            sum);
        std::printf("%-26s %8.0f %14s (%5.1f) %14s (%5.1f)\n", "Lead 4x amplifier", rate, "1.00",
                    ampMono / rate, "1.00", ampStereo / rate);
        const CabinetSet set(rate);
        for (int c = 1; c <= set.count(); ++c)
        {
            Convolver l(CabinetSet::maxBlock(), CabinetSet::maxPartitions());
            Convolver r(CabinetSet::maxBlock(), CabinetSet::maxPartitions());
            l.setKernel(set.kernel(c, 0));
            r.setKernel(set.kernel(c, 1));
            const double mono = speed(x, [&](double v) { return l.process(v); }, sum);
            const double stereo = speed(x, [&](double v) { return l.process(v) + r.process(-v); }, sum);
            std::printf("%-26s %8.0f %14.3f (%5.0f) %14.3f (%5.0f)\n", CabinetModels::models[c - 1].name, rate,
                        ampMono / mono, mono / rate, ampStereo / stereo, stereo / rate);
        }
        // A decaying noise of 1 s, both sides.
        auto ir = std::make_shared<UserImpulse>();
        ir->name = "1 s";
        ir->rate = 48000.0;
        uint32_t seed = 1;
        for (int n = 0; n < 48000; ++n)
        {
            seed = seed * 1664525u + 1013904223u;
            ir->left.push_back(static_cast<float>((static_cast<double>(seed >> 8) / 16777216.0 - 0.5) *
                                                  (1.0 - n / 48000.0)));
        }
        ir->right = ir->left;
        const CabinetSet withUser(rate, ir);
        const int user = withUser.count();
        Convolver l(ConvolutionKernel::largestBlock, withUser.partitions());
        Convolver r(ConvolutionKernel::largestBlock, withUser.partitions());
        l.setKernel(withUser.kernel(user, 0));
        r.setKernel(withUser.kernel(user, 1));
        const double mono = speed(x, [&](double v) { return l.process(v); }, sum);
        const double stereo = speed(x, [&](double v) { return l.process(v) + r.process(-v); }, sum);
        std::printf("%-26s %8.0f %14.3f (%5.0f) %14.3f (%5.0f)\n", "User IR of 1 s", rate, ampMono / mono,
                    mono / rate, ampStereo / stereo, stereo / rate);
    }
    std::printf("\n(checksum %g)\n", sum);
    return 0;
}
