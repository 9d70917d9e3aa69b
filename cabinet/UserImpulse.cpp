#include "cabinet/UserImpulse.h"

#include <cmath>

#include "cabinet/CabinetMath.h"
#include "cabinet/CabinetResponse.h"
#include "cabinet/Resampler.h"

namespace UserImpulses
{
namespace
{

void cutSide(std::vector<float>& side, int keep, int fade)
{
    if (static_cast<int>(side.size()) <= keep)
        return;
    side.resize(static_cast<size_t>(keep));
    for (int n = keep - fade; n < keep; ++n)
    {
        const double t = static_cast<double>(n - (keep - fade) + 1) / static_cast<double>(fade);
        side[static_cast<size_t>(n)] =
            static_cast<float>(side[static_cast<size_t>(n)] * 0.5 * (1.0 + CabinetMath::cosine(CabinetMath::pi * t)));
    }
}

std::vector<double> atRate(const std::vector<float>& side, double from, double to)
{
    std::vector<double> x(side.begin(), side.end());
    std::vector<double> y = Resampler::convert(x, from, to);
    // The same filter has from/to times as many taps per second at the new
    // rate: scaled so that its response stays the same.
    const double scale = from / to;
    for (double& v : y)
        v *= scale;
    return y;
}

} // namespace

bool cut(UserImpulse& impulse)
{
    const int keep = static_cast<int>(longestSeconds * impulse.rate);
    if (impulse.frames() <= keep)
        return false;
    const int fade = static_cast<int>(fadeSeconds * impulse.rate);
    cutSide(impulse.left, keep, fade);
    cutSide(impulse.right, keep, fade);
    return true;
}

void prepare(const UserImpulse& impulse, double rate, std::vector<double>& left, std::vector<double>& right)
{
    left = atRate(impulse.left, impulse.rate, rate);
    right.clear();
    double power = CabinetResponse::loudness(left, rate);
    if (impulse.isStereo())
    {
        right = atRate(impulse.right, impulse.rate, rate);
        power = 0.5 * (power + CabinetResponse::loudness(right, rate));
    }
    const double gain = power > 0.0 ? 1.0 / std::sqrt(power) : 1.0;
    for (std::vector<double>* side : {&left, &right})
        for (double& v : *side)
        {
            v *= gain;
            // Nothing the convolution would carry as a subnormal number.
            if (std::fabs(v) < 1e-30)
                v = 0.0;
        }
}

} // namespace UserImpulses
