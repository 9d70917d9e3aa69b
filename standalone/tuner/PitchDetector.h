// Finds the fundamental frequency of a monophonic note in a block of samples,
// to a small fraction of a cent on steady notes, in three stages:
//
// 1. Coarse: the normalised square difference function (McLeod and Wolf, "A
//    smarter way to find pitch", ICMC 2005) of the last 75 ms of the block,
//    low-passed and decimated to about 12 kHz, gives the period by its first
//    key maximum (each refined by a parabola) within 90 % of the highest. It
//    finds the fundamental also when a harmonic is stronger.
// 2. Lag: the same function at the full rate around that period, refined by
//    a parabola; its peak value is the clarity. Enough from two and a half
//    periods on, so that a pluck is read within a few periods.
// 3. Phase, once the block holds six periods: the phase advance of a
//    partial between two windows of the block, D samples apart (the phase
//    vocoder's estimate): with X_A and X_B the partial's components in each
//    window, demodulated at its estimate w, its frequency is
//    w + wrap(arg(X_B conj X_A) - w D) / D. The first two partials give the
//    fundamental, weighted by k^2 |X_A| |X_B| (their inverse variances in
//    noise). A decaying partial shifts both windows alike, so decay does not
//    bias it, and its error falls as D grows; a 4-term Blackman-Harris
//    window (sidelobes -92 dB) five periods long keeps the neighbouring
//    partials, at least five bins away, out. It runs twice: a quarter of the
//    block apart, then as far apart as the block allows.
//
// A block in which a note began (one period quieter than a later one), or
// whose end no longer repeats at the period (the note stopped), gives no
// result: the windows would see different signals.
//
// Runs off the audio thread; it allocates only when the block length grows.
#pragma once

#include <complex>
#include <vector>

class PitchDetector
{
  public:
    static constexpr double lowestFrequency = 70.0;    // below E2 (82.4 Hz), for a drop tuning
    static constexpr double highestFrequency = 1600.0; // above E6 (1318.5 Hz)

    struct Result
    {
        bool found = false;
        double frequency = 0.0; // Hz
        double clarity = 0.0;   // the NSDF peak, 0..1
    };

    // Analyses n samples at rate; found is false for silence, noise or a
    // block too short for the pitch.
    Result analyse(const float* samples, int n, double rate);

  private:
    double coarsePeriod(const float* samples, int n, double rate, double& clarity);
    bool isSteady(const float* samples, int n, double period);
    bool soundsAtTheEnd(const float* samples, int n, double period, double rate);
    double finePeriod(const float* samples, int n, double coarse, double rate, double& clarity);
    double refine(const float* samples, int m, double frequency, double rate, int d);
    std::complex<double> component(const float* samples, int m, double omega);

    std::vector<double> smoothed;
    std::vector<double> decimated;
    std::vector<double> nsdf;
    std::vector<int> keys;
    struct Peak
    {
        double lag, value;
    };
    std::vector<Peak> peaks;
    std::vector<double> window; // Blackman-Harris of length window.size()
};
