// An impulse response the player loaded: its samples as read (a mono one
// has no right side), its rate and a name to show. Made off the audio thread
// and read-only afterwards, shared by every kernel set made from it.
#pragma once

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

// Cuts both sides to longestSeconds at the impulse's rate, fading out;
// answers whether anything was cut.
bool cut(UserImpulse& impulse);

// The response at `rate` for the convolver: resampled, then scaled to the
// loudness of the built-in cabinets (one gain for both sides, which keeps a
// stereo response's balance). right stays empty for a mono response.
void prepare(const UserImpulse& impulse, double rate, std::vector<double>& left, std::vector<double>& right);

} // namespace UserImpulses
