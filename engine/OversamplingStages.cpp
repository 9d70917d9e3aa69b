#include "engine/OversamplingStages.h"

#include "engine/Oversampler.h"

#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Phase of one first-order allpass section (a + z^-1) / (1 + a z^-1) at w
// radians per sample.
double sectionPhase(double a, double w) noexcept
{
    return std::atan2(-std::sin(w), a + std::cos(w)) - std::atan2(-a * std::sin(w), 1.0 + a * std::cos(w));
}

// Phase of the half-band filter 0.5 (A(z^2) + z^-1 B(z^2)) at w radians per
// sample of its running rate, in its pass band (where both branches agree).
double halfBandPhase(double w) noexcept
{
    double a = 0.0, b = 0.0;
    for (double c : Oversampler::coefficientsA)
        a += sectionPhase(c, 2.0 * w);
    for (double c : Oversampler::coefficientsB)
        b += sectionPhase(c, 2.0 * w);
    return 0.5 * (a + b - w);
}

// The band whose delay a host should compensate, as fractions of the host
// rate: 100 Hz to 5 kHz at 44.1 kHz.
constexpr double bandLow = 100.0 / 44100.0;
constexpr double bandHigh = 5000.0 / 44100.0;

int wholeDelay(unsigned stageCount) noexcept
{
    // The delay rises over the band, so its ends bound it; the whole number
    // closest to their middle has the smallest largest error.
    const double low = OversamplingStages::phaseDelay(stageCount, bandLow);
    const double high = OversamplingStages::phaseDelay(stageCount, bandHigh);
    return static_cast<int>(std::floor(0.5 * (low + high) + 0.5));
}

// Computed once when the program loads, so asking costs nothing later (and
// takes no lock). Before that, during another static initialisation, they
// are still 0 and computed on the spot.
const int latencies[OversamplingStages::maxStages] = {wholeDelay(1), wholeDelay(2), wholeDelay(3)};
} // namespace

double OversamplingStages::phaseDelay(unsigned stageCount, double f) noexcept
{
    // Stage s filters twice (interpolation and decimation) at 2^s times the
    // host rate.
    const double w = 2.0 * pi * f;
    double phase = 0.0;
    double scale = 1.0;
    for (unsigned s = 1; s <= stageCount; ++s)
    {
        scale *= 0.5;
        phase += 2.0 * halfBandPhase(w * scale);
    }
    return -phase / w;
}

int OversamplingStages::latency(unsigned stageCount) noexcept
{
    if (stageCount < 1 || stageCount > maxStages)
        return 0;
    const int whole = latencies[stageCount - 1];
    return whole != 0 ? whole : wholeDelay(stageCount);
}
