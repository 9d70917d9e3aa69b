// The standalone tuner's cost while it listens: the analysing thread's time
// per second of audio (an analysis of up to 150 ms every 5 ms), for a low, a middle
// and a high string note at 48 and 96 kHz, fed in JACK-sized blocks, with the
// readings kept so that the work cannot be dropped. Processor time, not wall
// time, so that other work on the machine does not count.
//
//   zrv4-bench-tuner
#include "standalone/tuner/Tuner.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

std::vector<float> pluckedString(double f, double seconds, double rate)
{
    std::vector<float> out(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = static_cast<double>(i) / rate;
        double s = 0.0;
        for (int k = 1; k <= 8 && k * f < 0.45 * rate; ++k)
            s += 0.4 / k * std::exp(-t * (0.3 + 0.2 * k)) * std::sin(2.0 * pi * k * f * t + k);
        out[i] = static_cast<float>(s);
    }
    return out;
}
} // namespace

int main()
{
    const double seconds = 10.0;
    std::printf("Tuner analysis, %.0f s of audio each, blocks of 256:\n", seconds);
    for (double rate : {48000.0, 96000.0})
        for (double f : {82.41, 440.0, 1318.5})
        {
            const std::vector<float> signal = pluckedString(f, seconds, rate);
            Tuner tuner;
            tuner.setSampleRate(rate);
            double sum = 0.0;
            int readings = 0;
            double busy = 0.0;
            for (size_t at = 0; at + 256 <= signal.size(); at += 256)
            {
                tuner.push(&signal[at], 256);
                const std::clock_t start = std::clock();
                tuner.update();
                busy += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
                if (tuner.reading().valid)
                {
                    sum += tuner.reading().frequency;
                    ++readings;
                }
            }
            std::printf("  %6.0f Hz at %5.0f Hz: %6.2f ms per second of audio (%.2f %% of a core), "
                        "%d readings, mean %.3f Hz\n",
                        f, rate, 1e3 * busy / seconds, 100.0 * busy / seconds, readings,
                        readings > 0 ? sum / readings : 0.0);
        }
    return 0;
}
