// An impulse response prepared for the partitioned convolution of Convolver:
// its first `block` taps for the direct head, and the spectra of the rest cut
// into partitions of `block` taps, each zero-padded to an FFT of twice that.
// A long response (farBlock > 0) is cut so from tap 2 farBlock on into far
// partitions of farBlock taps, whose FFTs the convolver spreads over a whole
// far block: one FFT per farBlock samples instead of farBlock/block of them.
// Made off the audio thread (it allocates), then read-only: one kernel may
// serve any number of convolvers at once.
//
//   h = [ head | part 0 | ... | part P-1 | far 0 | far 1 | ... | far F-1 ]
//        block   block each, up to tap      farBlock each, from tap
//                2 farBlock (or the end)    2 farBlock
//   y[n] = sum_{j<block} h[j] x[n-j]   +   sum_p (part p * x)[n - (p+1) block]
//          (direct, every sample)          (FFT, once per block: no delay)
//        + sum_f (far f * x)[n - (f+2) farBlock]
//          (FFT of the block before last, computed during the last one)
#pragma once

#include <vector>

#include "cabinet/Fft.h"

class ConvolutionKernel
{
  public:
    // ir: `length` taps (length >= 1); block: a power of two, at least 8;
    // farBlock: 0 (no far partitions) or a power of two above block.
    ConvolutionKernel(const double* ir, int length, int block, int farBlock = 0);

    // The partition length that balances the head's per-sample cost against
    // the partitions' per-block cost for an impulse response of that length.
    static int blockFor(int length);
    // The largest partition blockFor gives (for long responses).
    static constexpr int largestBlock = 256;

    int length() const noexcept { return static_cast<int>(impulse.size()); }
    int block() const noexcept { return blockSize; }
    int partitions() const noexcept { return partitionCount; }
    const std::vector<double>& taps() const noexcept { return impulse; }

    // The head's taps in reverse order (h[block-1] first), for a forward dot
    // product with the last `block` inputs, oldest first.
    const double* headReversed() const noexcept { return head.data(); }
    // Bins 0..block of partition p, already divided by the FFT size, in
    // single precision (see Fft).
    const float* spectrumRe(int p) const noexcept { return re.data() + p * spectrumStride(blockSize); }
    const float* spectrumIm(int p) const noexcept { return im.data() + p * spectrumStride(blockSize); }
    const Fft& fft() const noexcept { return transform; }
    // Values from one partition's spectrum to the next: bins 0..size and a
    // pad, so that every spectrum starts on a 16-byte boundary, as the
    // spectral products' 16-byte loads assume.
    static constexpr int spectrumStride(int size) noexcept { return size + 4; }

    int farBlock() const noexcept { return farSize; }
    int farPartitions() const noexcept { return farCount; }
    // Bins 0..farBlock of far partition f, divided by the far FFT's size.
    const float* farSpectrumRe(int f) const noexcept { return farRe.data() + f * spectrumStride(farSize); }
    const float* farSpectrumIm(int f) const noexcept { return farIm.data() + f * spectrumStride(farSize); }

  private:
    std::vector<double> impulse;
    int blockSize;
    int partitionCount;
    Fft transform;
    std::vector<double> head;
    std::vector<float> re, im;
    int farSize;
    int farCount;
    std::vector<float> farRe, farIm;
};
