#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

// The references the cabinet tests compare against: convolution by its
// definition, and a signal's peak.
namespace direct_convolution
{

inline std::vector<double> convolve(const std::vector<double>& x, const std::vector<double>& h)
{
    std::vector<double> y(x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
        for (size_t j = 0; j < h.size() && j <= n; ++j)
            y[n] += h[j] * x[n - j];
    return y;
}

inline double peak(const std::vector<double>& x)
{
    double p = 0.0;
    for (double v : x)
        p = std::max(p, std::fabs(v));
    return p;
}

} // namespace direct_convolution
