#include "standalone/tuner/PitchDetector.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925;
// Coarse analysis near this rate: E6's period stays above nine samples.
constexpr double coarseRate = 12000.0;
// Periods in each window of the phase stage.
constexpr double periodsPerWindow = 5.0;
// Partials the phase stage follows.
constexpr int partials = 2;
// The span of the lag functions.
constexpr double lagSeconds = 0.075;
// Periods a block must hold for the lag function to show the period.
constexpr double minimumPeriods = 2.5;
// The end of a block that must still hold the note.
constexpr double endSeconds = 0.01;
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
    // The lag functions look at the last 75 ms at most; the phase stage at
    // all of the block, for the longest span between its windows.
    const int recent = std::min(n, static_cast<int>(lagSeconds * rate));
    const float* last = samples + (n - recent);
    double clarity = 0.0;
    double period = coarsePeriod(last, recent, rate, clarity);
    if (!(period > 0.0) || clarity < 0.8)
        return r;
    // The lag function is defined over n - period samples: at least one and
    // a half periods of them.
    if (static_cast<double>(recent) < minimumPeriods * period)
        return r;
    if (!isSteady(samples, n, period))
        return r;
    period = finePeriod(last, recent, period, rate, clarity);
    r.clarity = clarity;
    if (!(period > 0.0) || clarity < 0.8 || !soundsAtTheEnd(samples, n, period, rate))
        return r;
    double f = rate / period;
    // The phase stage needs two windows of five periods, one period apart.
    if (static_cast<double>(n) >= (periodsPerWindow + 1.0) * period)
    {
        // One window length for every span, so that the window is computed
        // once. The lag estimate is within a cent, far inside the span's
        // ambiguity of half a cycle; a quarter span first halves the risk.
        const int m = static_cast<int>(std::lround(periodsPerWindow * period));
        f = refine(samples, m, f, rate, std::max(static_cast<int>(std::lround(period)), (n - m) / 4));
        f = refine(samples, m, f, rate, n - m);
    }
    if (!(f >= lowestFrequency && f <= highestFrequency))
        return r;
    r.found = true;
    r.frequency = f;
    return r;
}

double PitchDetector::finePeriod(const float* samples, int n, double coarse, double rate, double& clarity)
{
    // The lag function at the full rate, climbed from the coarse period to
    // its peak, which lies within a decimation step of it.
    auto nsdfAt = [&](int tau)
    {
        double acf = 0.0, power = 0.0;
        for (int i = 0; i + tau < n; ++i)
        {
            const double a = samples[i], b = samples[i + tau];
            acf += a * b;
            power += a * a + b * b;
        }
        return power > 0.0 ? 2.0 * acf / power : 0.0;
    };
    const int step = std::max(1, static_cast<int>(rate / coarseRate));
    int best = static_cast<int>(std::lround(coarse));
    if (best < 2 || best + 2 >= n)
        return 0.0;
    double a = nsdfAt(best - 1), b = nsdfAt(best), c = nsdfAt(best + 1);
    for (int moves = 0; moves <= step && (a > b || c > b); ++moves)
    {
        const int direction = c > a ? 1 : -1;
        best += direction;
        if (best < 2 || best + 2 >= n)
            return 0.0;
        if (direction > 0)
        {
            a = b;
            b = c;
            c = nsdfAt(best + 1);
        }
        else
        {
            c = b;
            b = a;
            a = nsdfAt(best - 1);
        }
    }
    // Still climbing a step away: no peak near the coarse period.
    if (a > b || c > b)
        return 0.0;
    const double curve = a - 2.0 * b + c;
    const double shift = curve < 0.0 ? 0.5 * (a - c) / curve : 0.0;
    clarity = b - 0.25 * (a - c) * shift;
    return best + shift;
}

double PitchDetector::coarsePeriod(const float* samples, int n, double rate, double& clarity)
{
    // Decimation after three box averages of two steps: their nulls lie at
    // half the new rate and its multiples, and every partial that would fold
    // back into the band is 40 dB down or more. Box averages of one step
    // leave partials near half the new rate strong enough to fold back onto
    // half-way harmonics (a bright note then repeats at two periods).
    const int step = std::max(1, static_cast<int>(rate / coarseRate));
    const int box = 2 * step;
    const int m = (n - 3 * (box - 1)) / step;
    if (m <= 0)
        return 0.0;
    smoothed.assign(samples, samples + n);
    for (int pass = 0; pass < 3; ++pass)
    {
        double sum = 0.0;
        const int length = n - pass * (box - 1);
        for (int i = 0; i < length; ++i)
        {
            sum += smoothed[static_cast<size_t>(i)];
            const double out = sum / box;
            if (i >= box - 1)
            {
                sum -= smoothed[static_cast<size_t>(i - box + 1)];
                smoothed[static_cast<size_t>(i - box + 1)] = out;
            }
        }
    }
    decimated.assign(static_cast<size_t>(m), 0.0);
    double mean = 0.0;
    for (int i = 0; i < m; ++i)
    {
        decimated[static_cast<size_t>(i)] = smoothed[static_cast<size_t>(i * step)];
        mean += decimated[static_cast<size_t>(i)];
    }
    mean /= m;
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
    // Each key maximum refined by a parabola through it and its neighbours:
    // a bright note's peaks are narrow, and their sampled tops alone would
    // rank the periods by how near each falls to a whole lag.
    peaks.clear();
    double highest = 0.0;
    for (int k : keys)
    {
        if (k < shortest)
            continue;
        const double a = nsdf[static_cast<size_t>(k - 1)], b = nsdf[static_cast<size_t>(k)],
                     c = nsdf[static_cast<size_t>(k + 1)];
        const double curve = a - 2.0 * b + c;
        const double shift = curve < 0.0 ? 0.5 * (a - c) / curve : 0.0;
        const double top = b - 0.25 * (a - c) * shift;
        peaks.push_back({k + shift, top});
        highest = std::max(highest, top);
    }
    for (const Peak& p : peaks)
        if (p.value >= 0.9 * highest)
        {
            clarity = std::min(1.0, p.value);
            return p.lag * step;
        }
    return 0.0;
}

bool PitchDetector::isSteady(const float* samples, int n, double period)
{
    // A note that began within the block: a period of it is quieter than a
    // later one by more than 30 % in energy, which a decaying string never is.
    // The last periods are checked first, so that one pass finds the loudest
    // later period.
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

bool PitchDetector::soundsAtTheEnd(const float* samples, int n, double period, double rate)
{
    // A note that stopped (muted, or faded into noise) while the older part
    // of the block still holds it: the block's last 10 ms (three periods at
    // least) no longer repeat at the period.
    const int lag = static_cast<int>(std::lround(period));
    const int length = std::min(n, std::max(3 * lag, static_cast<int>(endSeconds * rate)));
    const float* end = samples + (n - length);
    double best = -1.0;
    for (int tau = std::max(1, lag - 1); tau <= lag + 1 && tau < length; ++tau)
    {
        double acf = 0.0, power = 0.0;
        for (int i = 0; i + tau < length; ++i)
        {
            acf += static_cast<double>(end[i]) * end[i + tau];
            power += static_cast<double>(end[i]) * end[i] + static_cast<double>(end[i + tau]) * end[i + tau];
        }
        best = std::max(best, power > 0.0 ? 2.0 * acf / power : 0.0);
    }
    return best >= 0.5;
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

double PitchDetector::refine(const float* samples, int m, double frequency, double rate, int d)
{
    if (m < 8 || d <= 0)
        return frequency;
    // Each of the first partials k gives the fundamental as its own frequency
    // over k; their mean is weighted by the inverse of each estimate's
    // variance, k^2 |X_A| |X_B| in white noise. The second partial counts as
    // much as the first when it is as strong, which it often is near the
    // bridge, where the fundamental is weak.
    const double omega = twoPi * frequency / rate;
    double sum = 0.0, weights = 0.0;
    for (int k = 1; k <= partials && k * omega < 0.9 * twoPi / 2.0; ++k)
    {
        const double omegaK = k * omega;
        const std::complex<double> a = component(samples, m, omegaK);
        const std::complex<double> b = component(samples + d, m, omegaK);
        const double weight = k * k * std::abs(a) * std::abs(b);
        if (!(weight > 0.0))
            continue;
        // arg(b conj a) = k omega_true d, modulo 2 pi.
        const double residue =
            std::remainder(std::arg(b * std::conj(a)) - std::fmod(omegaK * d, twoPi), twoPi);
        sum += weight * (omegaK + residue / d) / k;
        weights += weight;
    }
    return weights > 0.0 ? sum / weights * rate / twoPi : frequency;
}
