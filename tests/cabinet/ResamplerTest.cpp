// The impulse-response resampler's quality: tones up to 20 kHz keep their
// level within 0.1 dB, and everything else it makes of them (aliases,
// images, ripple) stays at or below -90 dB, for the conversions players
// meet most and the extremes of the accepted rates.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cabinet/Resampler.h"

namespace
{

struct Fit
{
    double levelDb;   // of the tone found at f, relative to the input's
    double residualDb; // of everything else, relative to the tone
};

// Converts a unit tone at f and fits a tone at f to the output's middle
// (clear of the ends, where the filter sees the edges) by least squares.
Fit convertTone(double f, double from, double to)
{
    const size_t n = static_cast<size_t>(from * 0.25);
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = std::sin(2.0 * M_PI * f * static_cast<double>(i) / from);
    const std::vector<double> y = Resampler::convert(x, from, to);
    const size_t begin = y.size() / 4, end = y.size() - y.size() / 4;
    double ss = 0.0, cc = 0.0, sc = 0.0, ys = 0.0, yc = 0.0;
    for (size_t m = begin; m < end; ++m)
    {
        const double s = std::sin(2.0 * M_PI * f * static_cast<double>(m) / to);
        const double c = std::cos(2.0 * M_PI * f * static_cast<double>(m) / to);
        ss += s * s, cc += c * c, sc += s * c, ys += y[m] * s, yc += y[m] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    double residual = 0.0;
    for (size_t m = begin; m < end; ++m)
    {
        const double e = y[m] - a * std::sin(2.0 * M_PI * f * static_cast<double>(m) / to) -
                         b * std::cos(2.0 * M_PI * f * static_cast<double>(m) / to);
        residual += e * e;
    }
    const double power = 0.5 * (a * a + b * b);
    return {10.0 * std::log10(2.0 * power),
            10.0 * std::log10(residual / static_cast<double>(end - begin) / power)};
}

} // namespace

TEST(Resampler, FlatTo20kHzWithEverythingElseBelowMinus90dB)
{
    const double pairs[][2] = {{44100, 48000}, {48000, 44100}, {96000, 48000}, {384000, 48000},
                               {8000, 96000},  {192000, 44100}};
    for (const auto& p : pairs)
        for (double f : {50.0, 1000.0, 7000.0, 15000.0, 20000.0})
        {
            if (f > Resampler::passbandEdge(p[0], p[1]))
                continue;
            const Fit fit = convertTone(f, p[0], p[1]);
            EXPECT_NEAR(fit.levelDb, 0.0, 0.1) << p[0] << " -> " << p[1] << " Hz at " << f << " Hz";
            EXPECT_LE(fit.residualDb, -90.0) << p[0] << " -> " << p[1] << " Hz at " << f << " Hz";
        }
}

// A tone above the lower Nyquist frequency leaves nothing to fold back.
TEST(Resampler, TonesAboveTheNewBandAreRemoved)
{
    for (double f : {24500.0, 30000.0, 45000.0})
    {
        const size_t n = 96000 / 4;
        std::vector<double> x(n);
        for (size_t i = 0; i < n; ++i)
            x[i] = std::sin(2.0 * M_PI * f * static_cast<double>(i) / 96000.0);
        const std::vector<double> y = Resampler::convert(x, 96000.0, 48000.0);
        double power = 0.0;
        for (size_t m = y.size() / 4; m < y.size() - y.size() / 4; ++m)
            power += y[m] * y[m];
        power /= static_cast<double>(y.size() / 2);
        EXPECT_LE(10.0 * std::log10(power / 0.5), -90.0) << f << " Hz";
    }
}
