// What a normalised control value (0..1) means to the circuit: the
// potentiometer taper, the level law, the channel ranges and the oversampling
// factors. The engine applies them; the parameter description reads them for
// texts and plain values, so every front end shows what the engine does.
#pragma once

namespace ControlLaws
{

// Potentiometer taper: v / (k - (k - 1) v) + 1e-25. It maps 0 to about 0, 1 to
// 1 and 0.5 to 1 / (k + 1). k is 5.5 for gain and volume, 2.5 for lows, 3.5 for
// presence.
constexpr double gainTaper = 5.5;
constexpr double lowsTaper = 2.5;
constexpr double presenceTaper = 3.5;
inline double potTaper(float v, double k)
{
    // Held in 0..1, where the denominator stays at 1 or above (a NaN stays).
    const double x = v < 0.0f ? 0.0 : (v > 1.0f ? 1.0 : static_cast<double>(v));
    return x / (k - (k - 1.0) * x) + 1e-25;
}

// Mids, treble and the switches: the value itself.
inline double linear(float v)
{
    return static_cast<double>(v) + 1e-25;
}

// Input and output level: a plain gain, 0.5 is unity and 1 is +6 dB.
inline double levelGain(float v)
{
    // Held in 0..1 (a NaN stays): at most +6 dB, never negative.
    const double x = v < 0.0f ? 0.0 : (v > 1.0f ? 1.0 : static_cast<double>(v));
    return (x + 1e-25) * 2.0;
}

// Channel ranges: Clean below 0.25, Rhythm from 0.25, Lead from 0.75. A
// negative or NaN value selects none.
enum Channel : unsigned
{
    noChannel = 0,
    clean = 1,
    rhythm = 2,
    lead = 3
};
constexpr float rhythmFrom = 0.25f;
constexpr float leadFrom = 0.75f;
inline Channel channelFor(float v)
{
    if (!(v >= 0.0f))
        return noChannel;
    if (v < rhythmFrom)
        return clean;
    return v < leadFrom ? rhythm : lead;
}

// Oversampling: exactly 0 is 2x, exactly 1 is 8x, anything between 4x; a value
// outside 0..1 (or NaN) selects no factor (0).
inline unsigned oversamplingFactorFor(float v)
{
    if (v == 0.0f)
        return 2;
    if (v == 1.0f)
        return 8;
    return v > 0.0f && v < 1.0f ? 4 : 0;
}

} // namespace ControlLaws
