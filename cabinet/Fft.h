// The FFT of a real signal of one fixed power-of-two size n, in plain float
// arithmetic with twiddles from CabinetMath (rounded to float once), so that
// every platform computes the same bits. It runs as a complex radix-2 FFT of
// n/2 points, the even samples as real parts and the odd ones as imaginary
// parts, and a split into the n/2 + 1 bins of the real signal's spectrum:
// half the work of a complex FFT of n points. Real and imaginary parts live
// in separate arrays of n/2 + 1 values. Tables are made by the constructor;
// transforming allocates nothing.
#pragma once

#include <vector>

#include "cabinet/ConvolverLoops.h"

class Fft
{
  public:
    // size: a power of two, at least 2; inner: the version of the inner
    // loops it runs (every version gives the same bits).
    explicit Fft(int size, const ConvolverLoops& inner = ConvolverLoops::best());

    int size() const noexcept { return n; }

    // In place. On entry re[j] = x[2j] and im[j] = x[2j + 1] for j < n/2; on
    // exit bins k <= n/2 of X[k] = sum_j x[j] e^(-2 pi i jk/n).
    void forward(float* re, float* im) const noexcept;
    // In place. On entry bins k <= n/2 of a real signal's spectrum Y; on exit
    // re[j] = y[2j] and im[j] = y[2j + 1] for j < n/2, where
    // y[j] = sum_{k<n} Y[k] e^(+2 pi i jk/n) (n times the inverse).
    void inverse(float* re, float* im) const noexcept;

    // The same transforms in pieces, for work spread over many calls:
    //   forward = reorder, butterfliesRange(-1, 0 .. butterflies()), split;
    //   inverse = merge, reorder, butterfliesRange(+1, 0 .. butterflies()).
    // Butterflies [from, to) run in the order the whole transform runs
    // them, so the pieces give the same bits.
    int butterflies() const noexcept { return half / 2 * stages; }
    void reorder(float* re, float* im) const noexcept;
    void butterfliesRange(float* re, float* im, double sign, int from, int to) const noexcept;
    void split(float* re, float* im) const noexcept;
    void merge(float* re, float* im) const noexcept;

  private:
    // Quadruples [first, end) of the stages of span `span` and 2 span.
    void pairRange(float* re, float* im, double sign, int span, int first, int end) const noexcept;
    // The butterflies [first, first + count) of the stage of span `span`.
    void stageRange(float* re, float* im, double sign, int span, int first, int count) const noexcept;

    int n;
    int half; // n/2: the complex FFT's size
    const ConvolverLoops* loops;
    int stages; // log2 half
    // The complex FFT's twiddles, stage by stage in the order its butterflies
    // use them: those of span s from index s - 1 on, cos(pi k/s) and
    // -+sin(pi k/s) for k < s (forward and inverse), so that a stage's loop
    // reads them in a row.
    std::vector<float> twiddleRe, twiddleImForward, twiddleImInverse;
    // cos and sin of 2 pi k/n, k <= n/4: the split's and merge's twiddles.
    std::vector<float> splitCos, splitSin;
    // The bit-reversal permutation as the swaps of each index i < half with
    // its bit-reversed index r, where r > i.
    std::vector<int> swapFrom, swapTo;
};
