// Cost of the fades: the effect core at 44.1 kHz in blocks of 256 frames of
// a guitar-like tone (Lead, 4x), each change toggled again and again. Prints
// the steady cost per block (mono and stereo) and, per change, the cost of a
// block among the four after it, over which its fade runs, as a ratio to a
// steady block of the same run (medians over many groups of four blocks).
//
//   zrv4-bench-fades
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "shell/ZRV4Effect.h"

namespace
{
using Clock = std::chrono::steady_clock;

constexpr double rate = 44100.0;
constexpr int32_t block = 256;

struct Toggle
{
    const char* name;
    int32_t index;
    float from, to;
};

class Bench
{
  public:
    explicit Bench(bool stereo)
    {
        fx.setParameter(kChannel, 1.0f);
        fx.setParameter(kPluginMode, stereo ? 1.0f : 0.0f);
        fx.process(in0.data(), in1.data(), out0.data(), out1.data(), 0);
    }

    // Seconds for one block.
    double run()
    {
        for (int32_t i = 0; i < block; ++i, phase += 2.0 * 3.14159265358979323846 * 110.0 / rate)
        {
            in0[i] = 0.3 * std::sin(phase) + 0.1 * std::sin(3.0 * phase);
            in1[i] = 0.3 * std::sin(1.5 * phase);
        }
        const auto start = Clock::now();
        fx.process(in0.data(), in1.data(), out0.data(), out1.data(), block);
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        sink += out0[block - 1] + out1[block / 2];
        return t;
    }

    // Median over groups of four blocks of the mean block time: the machine
    // may be shared, and the median ignores the groups that were disturbed.
    double steady(int groups)
    {
        std::vector<double> t;
        for (int g = 0; g < groups; ++g)
            t.push_back(group());
        return median(t);
    }

    // The same for the four blocks after each change, toggled many times.
    double fading(const Toggle& c, int toggles)
    {
        std::vector<double> t;
        for (int k = 0; k < toggles; ++k)
        {
            fx.setParameter(c.index, k % 2 == 0 ? c.to : c.from);
            t.push_back(group());
            group();
        }
        return median(t);
    }

    double group()
    {
        double t = 0.0;
        for (int b = 0; b < 4; ++b)
            t += run();
        return t / 4.0;
    }

    static double median(std::vector<double> t)
    {
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    }

    ZRV4Effect fx;
    std::vector<double> in0 = std::vector<double>(block), in1 = in0, out0 = in0, out1 = in0;
    double phase = 0.0;
    double sink = 0.0;
};

} // namespace

int main()
{
    const Toggle toggles[] = {{"Channel Lead <-> Rhythm", kChannel, 1.0f, 0.5f},
                              {"Mode Rhythm (in Lead: no fade)", kModeRhythm, 0.0f, 1.0f},
                              {"Oversampling 4x <-> 2x", kOversampling, 0.5f, 0.0f},
                              {"Bypass on <-> off", kBypass, 0.0f, 1.0f},
                              {"Input Level 0.5 <-> 0.7", kInputLevel, 0.5f, 0.7f}};
    double sink = 0.0;
    std::printf("Lead, 4x, 44.1 kHz, blocks of %d; fades of %.0f ms (switch), %.0f ms (mode)\n\n", block,
                1000.0 * ZRV4Effect::switchFadeSeconds, 1000.0 * ZRV4Effect::modeFadeSeconds);
    for (bool stereo : {false, true})
    {
        Bench b(stereo);
        b.steady(50); // warm caches and clocks
        const double steady = b.steady(250);
        std::printf("%s: steady block %.1f us (%.1f x real time)\n", stereo ? "Stereo" : "Mono", steady * 1e6,
                    block / rate / steady);
        std::printf("  %-34s %10s %8s\n", "block with a fade of", "us", "ratio");
        for (const Toggle& c : toggles)
        {
            const double t = b.fading(c, 100);
            std::printf("  %-34s %10.1f %8.2f\n", c.name, t * 1e6, t / steady);
        }
        const double again = b.steady(250);
        std::printf("  %-34s %10.1f %8.2f\n", "steady again", again * 1e6, again / steady);
        sink += b.sink;
    }
    std::printf("(checksum %g)\n", sink);
    return 0;
}
