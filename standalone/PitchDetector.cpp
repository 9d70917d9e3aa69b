#include "standalone/PitchDetector.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925;
// Coarse analysis near this rate: E6's period stays above nine samples.
constexpr double coarseRate = 12000.0;
// Periods in each window of the fine stage.
constexpr double periodsPerWindow = 5.0;
// Below this RMS (about -60 dBFS) the block counts as silence.
constexpr double silence = 1e-3;
} // namespace

PitchDetector::Result PitchDetector::analyse(const float* samples, int n, double rate)
{
    Result r;
    if (n <= 0 || !(rate > 0.0))
        return r;
    double energy = 0.0;
    for (int i = 0; i < n; ++i)
        energy += static_cast<double>(samples[i]) * samples[i];
    if (!(std::sqrt(energy / n) >= silence))
        return r;
    double clarity = 0.0;
    const double period = coarsePeriod(samples, n, rate, clarity);
    r.clarity = clarity;
    if (!(period > 0.0) || clarity < 0.8)
        return r;
    double f = rate / period;
    // Each window holds five periods; the second stage needs room for two.
    if (static_cast<double>(n) < (periodsPerWindow + 1.0) * rate / f)
        return r;
    if (!isSteady(samples, n, period))
        return r;
    // One window length for both stages, so that the window is computed once.
    const int m = static_cast<int>(std::lround(periodsPerWindow * period));
    f = refine(samples, n, m, f, rate, true);
    f = refine(samples, n, m, f, rate, false);
    if (!(f >= lowestFrequency && f <= highestFrequency))
        return r;
    r.found = true;
    r.frequency = f;
    return r;
}

double PitchDetector::coarsePeriod(const float* samples, int n, double rate, double& clarity)
{
    // Decimation by a box average: its first null lies at the new rate, and
    // the harmonics that fold back only blur the coarse estimate.
    const int step = std::max(1, static_cast<int>(rate / coarseRate));
    const int m = n / step;
    decimated.assign(static_cast<size_t>(m), 0.0);
    double mean = 0.0;
    for (int i = 0; i < m; ++i)
    {
        double s = 0.0;
        for (int k = 0; k < step; ++k)
            s += samples[i * step + k];
        decimated[static_cast<size_t>(i)] = s / step;
        mean += s / step;
    }
    mean /= m > 0 ? m : 1;
    for (double& v : decimated)
        v -= mean;
    const double r = rate / step;
    const int shortest = std::max(2, static_cast<int>(r / highestFrequency));
    const int longestPeriod = static_cast<int>(std::ceil(r / lowestFrequency));
    // The function runs on past the longest period by half of it, so that
    // the lobe of a period near the longest closes and counts.
    const int longest = std::min(m / 2, longestPeriod + longestPeriod / 2);
    if (longest <= shortest + 2)
        return 0.0;
    nsdf.assign(static_cast<size_t>(longest + 1), 0.0);
    const double* y = decimated.data();
    // The power term of each lag from running sums of squares: the first
    // m - tau samples and the last m - tau samples.
    double total = 0.0;
    for (int i = 0; i < m; ++i)
        total += y[i] * y[i];
    double head = total, tail = total;
    for (int tau = 0; tau <= longest; ++tau)
    {
        if (tau > 0)
        {
            head -= y[m - tau] * y[m - tau];
            tail -= y[tau - 1] * y[tau - 1];
        }
        double acf = 0.0;
        for (int i = 0; i + tau < m; ++i)
            acf += y[i] * y[i + tau];
        const double power = head + tail;
        nsdf[static_cast<size_t>(tau)] = power > 0.0 ? 2.0 * acf / power : 0.0;
    }
    // Key maxima: the highest point of each positive lobe after the first
    // descent through zero.
    int tau = 1;
    while (tau <= longest && nsdf[static_cast<size_t>(tau)] > 0.0)
        ++tau;
    keys.clear();
    while (tau <= longest)
    {
        while (tau <= longest && nsdf[static_cast<size_t>(tau)] <= 0.0)
            ++tau;
        int best = -1;
        while (tau <= longest && nsdf[static_cast<size_t>(tau)] > 0.0)
        {
            if (best < 0 || nsdf[static_cast<size_t>(tau)] > nsdf[static_cast<size_t>(best)])
                best = tau;
            ++tau;
        }
        // A lobe cut off at the end is not a maximum yet.
        if (best >= 0 && tau <= longest && best <= longestPeriod)
            keys.push_back(best);
    }
    double highest = 0.0;
    for (int k : keys)
        if (k >= shortest)
            highest = std::max(highest, nsdf[static_cast<size_t>(k)]);
    for (int k : keys)
    {
        if (k < shortest || nsdf[static_cast<size_t>(k)] < 0.9 * highest)
            continue;
        const double a = nsdf[static_cast<size_t>(k - 1)], b = nsdf[static_cast<size_t>(k)],
                     c = nsdf[static_cast<size_t>(k + 1)];
        const double curve = a - 2.0 * b + c;
        const double shift = curve < 0.0 ? 0.5 * (a - c) / curve : 0.0;
        clarity = b;
        return (k + shift) * step;
    }
    return 0.0;
}

bool PitchDetector::isSteady(const float* samples, int n, double period)
{
    // A note that began within the block: a period of it is quieter than a
    // later one by more than 30 % in energy, which a decaying string never is
    // over 75 ms. The last periods
    // are checked first, so that one pass finds the loudest later period.
    const int length = std::max(1, static_cast<int>(std::lround(period)));
    double loudestLater = 0.0;
    for (int end = n; end - length >= 0; end -= length)
    {
        double energy = 0.0;
        for (int i = end - length; i < end; ++i)
            energy += static_cast<double>(samples[i]) * samples[i];
        if (energy < 0.7 * loudestLater)
            return false;
        loudestLater = std::max(loudestLater, energy);
    }
    return true;
}

std::complex<double> PitchDetector::component(const float* samples, int m, double omega)
{
    if (static_cast<int>(window.size()) != m)
    {
        window.resize(static_cast<size_t>(m));
        for (int k = 0; k < m; ++k)
        {
            const double x = twoPi * k / (m - 1);
            window[static_cast<size_t>(k)] =
                0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2.0 * x) - 0.01168 * std::cos(3.0 * x);
        }
    }
    // The rotation e^{-j omega k} by recurrence, renormalised now and then.
    const std::complex<double> turn = std::polar(1.0, -omega);
    std::complex<double> rotor(1.0, 0.0), sum(0.0, 0.0);
    for (int k = 0; k < m; ++k)
    {
        sum += window[static_cast<size_t>(k)] * static_cast<double>(samples[k]) * rotor;
        rotor *= turn;
        if ((k & 255) == 255)
            rotor /= std::abs(rotor);
    }
    return sum;
}

double PitchDetector::refine(const float* samples, int n, int m, double frequency, double rate,
                             bool nearWindows)
{
    const double period = rate / frequency;
    const int d = nearWindows ? static_cast<int>(std::lround(period)) : n - m;
    if (m < 8 || d <= 0 || m + d > n)
        return frequency;
    const double omega = twoPi * frequency / rate;
    const std::complex<double> a = component(samples, m, omega);
    const std::complex<double> b = component(samples + d, m, omega);
    if (std::abs(a) == 0.0 || std::abs(b) == 0.0)
        return frequency;
    // arg(b conj a) = omega_true * d, modulo 2 pi.
    double residue = std::arg(b * std::conj(a)) - std::fmod(omega * d, twoPi);
    residue = std::remainder(residue, twoPi);
    return (omega + residue / d) * rate / twoPi;
}
