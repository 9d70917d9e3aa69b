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

// The length of the UTF-8 character at p (of n bytes left), 0 for bytes
// that are not one (overlong forms, surrogates and code points beyond
// U+10FFFF included), or for a control character (C0, DEL, C1).
size_t characterAt(const unsigned char* p, size_t n)
{
    if (p[0] < 0x80)
        return p[0] >= 0x20 && p[0] != 0x7F ? 1 : 0;
    const size_t length = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC2 ? 2 : 0;
    if (length == 0 || p[0] > 0xF4 || length > n)
        return 0;
    unsigned code = p[0] & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i)
    {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (p[i] & 0x3Fu);
    }
    const unsigned lowest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < lowest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF ||
        (code >= 0x80 && code <= 0x9F))
        return 0;
    return length;
}

bool isSeparator(unsigned char c)
{
    return c == '/' || c == '\\';
}

} // namespace

Refusal refusalOf(double rate, long long channels, long long frames, double longest)
{
    if (!(rate >= lowestRate && rate <= highestRate))
        return Refusal::rate;
    if (channels < 1 || channels > 2)
        return Refusal::channels;
    if (frames <= 0)
        return Refusal::empty;
    if (static_cast<double>(frames) > longest * rate)
        return Refusal::tooLong;
    return Refusal::none;
}

Refusal refusalOf(const UserImpulse& impulse)
{
    const Refusal format = refusalOf(impulse.rate, impulse.isStereo() ? 2 : 1, impulse.frames(), longestSeconds);
    if (format != Refusal::none)
        return format;
    if (impulse.isStereo() && impulse.right.size() != impulse.left.size())
        return Refusal::channels;
    // As a file's samples: silent when neither side is heard.
    const Refusal left = refusalOfSamples(impulse.left.data(), impulse.left.size());
    const Refusal right = impulse.isStereo() ? refusalOfSamples(impulse.right.data(), impulse.right.size()) : left;
    if (left == Refusal::notFinite || right == Refusal::notFinite)
        return Refusal::notFinite;
    if (left == Refusal::silent && right == Refusal::silent)
        return Refusal::silent;
    return isShowableName(impulse.name) ? Refusal::none : Refusal::name;
}

bool isShowableName(const std::string& name)
{
    if (name == "." || name == "..")
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    for (size_t i = 0, n = name.size(); i < n;)
    {
        const size_t length = characterAt(p + i, n - i);
        if (length == 0 || isSeparator(p[i]))
            return false;
        i += length;
    }
    return true;
}

std::string showableName(const std::string& name)
{
    if (name == "." || name == "..")
        return "_";
    std::string shown;
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    for (size_t i = 0, n = name.size(); i < n;)
    {
        const size_t length = characterAt(p + i, n - i);
        if (length == 0 || isSeparator(p[i]))
        {
            shown += '_';
            ++i;
        }
        else
        {
            shown.append(name, i, length);
            i += length;
        }
    }
    return shown;
}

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
