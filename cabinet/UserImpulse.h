// An impulse response the player loaded: its samples as read (a mono one
// has no right side), its rate and a name to show. Made off the audio thread
// and read-only afterwards, shared by every kernel set made from it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

struct UserImpulse
{
    std::string name;
    double rate = 0.0;
    std::vector<float> left, right;

    bool isStereo() const noexcept { return !right.empty(); }
    int frames() const noexcept { return static_cast<int>(left.size()); }
};

namespace UserImpulses
{

// The longest response used whole; a longer one is cut with a fade over its
// last fadeSeconds.
constexpr double longestSeconds = 1.0;
constexpr double fadeSeconds = 0.01;
// Accepted rates of a response, in hertz.
constexpr double lowestRate = 8000.0;
constexpr double highestRate = 384000.0;

// The rules every response obeys, whether read from a file or from a saved
// state: the first one broken, or none.
enum class Refusal
{
    none,
    rate,      // outside lowestRate..highestRate (or not a number)
    channels,  // not 1 or 2
    empty,     // no frames
    tooLong,   // longer than allowed
    notFinite, // NaN, infinite, or beyond the range of a 32-bit float
    silent,    // no sample reaches 1e-6 (-120 dBFS): nothing heard once scaled
    name       // not a name to show (isShowableName)
};

// The format: rate, channels and a length of 1 frame to `longest` seconds.
Refusal refusalOf(double rate, long long channels, long long frames, double longest);

// The samples, as 32-bit floats hold them.
template <typename T> Refusal refusalOfSamples(const T* samples, size_t count)
{
    float peak = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        const T magnitude = std::fabs(samples[i]);
        if (!(magnitude <= static_cast<T>(std::numeric_limits<float>::max())))
            return Refusal::notFinite;
        peak = std::max(peak, static_cast<float>(magnitude));
    }
    return peak >= 1e-6f ? Refusal::none : Refusal::silent;
}

// A response as used (cut to longestSeconds): every rule, its name included.
Refusal refusalOf(const UserImpulse& impulse);

// A name that the panel may show and settings may keep, and that can never
// act as a path: valid UTF-8, without control characters, '/' or '\\', and
// neither "." nor "..".
bool isShowableName(const std::string& name);
// A file's name made showable: each byte or character that breaks the rules
// becomes '_', and "." or ".." becomes "_".
std::string showableName(const std::string& name);

// Cuts both sides to longestSeconds at the impulse's rate, fading out;
// answers whether anything was cut.
bool cut(UserImpulse& impulse);

// The response at `rate` for the convolver: resampled, then scaled to the
// loudness of the built-in cabinets (one gain for both sides, which keeps a
// stereo response's balance). right stays empty for a mono response.
void prepare(const UserImpulse& impulse, double rate, std::vector<double>& left, std::vector<double>& right);

} // namespace UserImpulses
