// Sample-rate conversion of an impulse response, off the audio thread: a
// windowed-sinc interpolator (Kaiser window, 110 dB stopband) evaluated in
// plain double arithmetic with the cabinet's own sine and a Bessel series,
// so that every platform computes the same samples.
//
// The passband reaches 20 kHz (or 0.9 of the lower Nyquist frequency when
// that is below 22.05 kHz); the stopband starts at the lower Nyquist
// frequency, so nothing above it folds back. For a rational ratio of the
// integer rates the kernel is tabulated once per phase.
#pragma once

#include <vector>

namespace Resampler
{

// Design figures, for the tests and the README.
constexpr double stopbandDb = 110.0;
double passbandEdge(double from, double to);

// x, sampled at `from`, at `to` (both rounded to whole hertz): the same
// waveform (a constant stays that constant), ceil(size * to / from) samples.
std::vector<double> convert(const std::vector<double>& x, double from, double to);

} // namespace Resampler
