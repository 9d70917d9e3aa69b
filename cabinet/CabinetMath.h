// Sine and cosine from IEEE basic operations only, so that the filters,
// windows and FFT twiddles of the cabinets come out bit-identical whatever C
// library the module is linked with. The argument is reduced to [-pi/2, pi/2]
// and a Taylor polynomial of degree 23 is evaluated by Horner's rule: the
// error is a few ulp, far below anything a kernel needs; what matters is that
// every platform runs the same operations in the same order.
#pragma once

namespace CabinetMath
{

constexpr double pi = 3.14159265358979323846;

// sin(x) for |x| <= pi/2.
inline double sineReduced(double x) noexcept
{
    const double x2 = x * x;
    // 1/(2k+1)! for k = 11 down to 1, applied from the innermost term out.
    double s = 1.0;
    for (int k = 11; k >= 1; --k)
        s = 1.0 - s * x2 / static_cast<double>((2 * k) * (2 * k + 1));
    return x * s;
}

inline double sine(double x) noexcept
{
    // Into [-pi, pi] (the turns are few: every argument here is a phase of
    // at most a few turns), then into [-pi/2, pi/2] by sin(pi - x) = sin(x).
    const double turn = 2.0 * pi;
    while (x > pi)
        x -= turn;
    while (x < -pi)
        x += turn;
    if (x > 0.5 * pi)
        x = pi - x;
    else if (x < -0.5 * pi)
        x = -pi - x;
    return sineReduced(x);
}

inline double cosine(double x) noexcept
{
    return sine(x + 0.5 * pi);
}

} // namespace CabinetMath
