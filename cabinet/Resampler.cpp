#include "cabinet/Resampler.h"

#include <cmath>
#include <cstdint>

#include "cabinet/CabinetMath.h"

namespace Resampler
{
namespace
{

// sin(x) for any x: reduced to [-pi, pi] by whole turns first.
double sineAny(double x)
{
    const double turn = 2.0 * CabinetMath::pi;
    return CabinetMath::sine(x - turn * std::floor(x / turn + 0.5));
}

// The modified Bessel function I0 by its power series, summed until the
// terms no longer change the sum.
double besselI0(double x)
{
    const double q = 0.25 * x * x;
    double term = 1.0, sum = 1.0;
    for (int k = 1; k < 500; ++k)
    {
        term *= q / (static_cast<double>(k) * static_cast<double>(k));
        const double next = sum + term;
        if (next == sum)
            break;
        sum = next;
    }
    return sum;
}

int64_t gcd(int64_t a, int64_t b)
{
    while (b != 0)
    {
        const int64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

struct Kernel
{
    double cutoff; // cycles per input sample, times 2
    int half;      // taps on each side of the output instant
    double beta, i0beta;

    // Tap weight at tau input samples from the output instant.
    double at(double tau) const
    {
        const double u = tau / static_cast<double>(half);
        if (!(u > -1.0 && u < 1.0))
            return 0.0;
        const double window = besselI0(beta * std::sqrt(1.0 - u * u)) / i0beta;
        const double arg = CabinetMath::pi * cutoff * tau;
        const double sinc = tau == 0.0 ? 1.0 : sineAny(arg) / arg;
        return cutoff * sinc * window;
    }
};

} // namespace

double passbandEdge(double from, double to)
{
    const double nyquist = 0.5 * (from < to ? from : to);
    return nyquist >= 22050.0 ? 20000.0 : 0.9 * nyquist;
}

std::vector<double> convert(const std::vector<double>& x, double from, double to)
{
    const int64_t a = static_cast<int64_t>(std::floor(from + 0.5));
    const int64_t b = static_cast<int64_t>(std::floor(to + 0.5));
    if (a == b || x.empty() || a <= 0 || b <= 0)
        return x;
    const int64_t g = gcd(a, b);
    const int64_t up = b / g, down = a / g; // output m sits at input m*down/up

    // Kaiser's formulas: beta for the stopband, taps for the transition.
    const double pass = passbandEdge(static_cast<double>(a), static_cast<double>(b));
    const double stop = 0.5 * static_cast<double>(a < b ? a : b);
    Kernel k;
    k.cutoff = (pass + stop) / static_cast<double>(a);
    k.beta = 0.1102 * (stopbandDb - 8.7);
    k.i0beta = besselI0(k.beta);
    const double width = 2.0 * CabinetMath::pi * (stop - pass) / static_cast<double>(a);
    k.half = static_cast<int>(std::ceil((stopbandDb - 7.95) / (2.285 * width) / 2.0)) + 1;

    // One row of 2 half taps per phase when the phases are few enough.
    const int taps = 2 * k.half;
    const bool tabulated = up * taps <= (int64_t{1} << 22);
    std::vector<double> table;
    if (tabulated)
    {
        table.resize(static_cast<size_t>(up * taps));
        for (int64_t p = 0; p < up; ++p)
        {
            const double frac = static_cast<double>(p) / static_cast<double>(up);
            for (int j = 0; j < taps; ++j)
                table[static_cast<size_t>(p * taps + j)] = k.at(frac + static_cast<double>(k.half - 1 - j));
        }
    }

    const int64_t n = static_cast<int64_t>(x.size());
    const int64_t length = (n * up + down - 1) / down;
    std::vector<double> y(static_cast<size_t>(length), 0.0);
    std::vector<double> row(static_cast<size_t>(taps));
    for (int64_t m = 0; m < length; ++m)
    {
        const int64_t at = m * down;
        const int64_t base = at / up, phase = at % up;
        const double* w = table.data() + phase * taps;
        if (!tabulated)
        {
            const double frac = static_cast<double>(phase) / static_cast<double>(up);
            for (int j = 0; j < taps; ++j)
                row[j] = k.at(frac + static_cast<double>(k.half - 1 - j));
            w = row.data();
        }
        // Inputs base-half+1 .. base+half, oldest first.
        double sum = 0.0;
        for (int j = 0; j < taps; ++j)
        {
            const int64_t i = base - (k.half - 1) + j;
            if (i >= 0 && i < n)
                sum += w[j] * x[static_cast<size_t>(i)];
        }
        y[static_cast<size_t>(m)] = sum;
    }
    return y;
}

} // namespace Resampler
