#include "cabinet/ConvolutionKernel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

int ConvolutionKernel::blockFor(int length)
{
    // Head: block multiply-adds per sample; partitions: about 4 length/block
    // per sample for the spectral products, plus the two FFTs. The sum is
    // least near block = 2 sqrt(length); 1.5 keeps the FFTs' share in view.
    int block = 16;
    while (block < largestBlock && static_cast<double>(block) * block < 2.25 * length)
        block *= 2;
    return block;
}

namespace
{

// Taps and bins below this magnitude (after the scaling by the FFT size)
// are zero: a kernel plays at about unit loudness, so they are far below
// what single precision resolves of its output, and with them gone the
// spectral products stay clear of float's subnormal range, which many
// processors compute slowly.
constexpr double tiniest = 1e-20;

float kept(double v)
{
    return std::fabs(v) < tiniest ? 0.0f : static_cast<float>(v);
}

// Spectra of `count` partitions of `size` taps from tap `first` on (up to
// `end`), each at the start of an FFT frame of twice the size: with
// overlap-save the frame holds [previous block, this block] and the valid
// outputs are the second half.
void partitionSpectra(const double* ir, int first, int end, int size, int count, std::vector<float>& re,
                      std::vector<float>& im)
{
    const int n = 2 * size;
    const Fft fft(n);
    const double scale = 1.0 / static_cast<double>(n);
    std::vector<float> fr(size + 1), fi(size + 1);
    re.resize(static_cast<std::size_t>(count) * ConvolutionKernel::spectrumStride(size));
    im.resize(re.size());
    for (int p = 0; p < count; ++p)
    {
        // The frame's samples in pairs: x[2j] and x[2j + 1] (see Fft).
        auto frame = [&](int j)
        {
            const int tap = first + p * size + j;
            return j < size && tap < end ? kept(ir[tap] * scale) : 0.0f;
        };
        for (int j = 0; j < size; ++j)
        {
            fr[j] = frame(2 * j);
            fi[j] = frame(2 * j + 1);
        }
        fft.forward(fr.data(), fi.data());
        for (int k = 0; k <= size; ++k)
        {
            re[p * ConvolutionKernel::spectrumStride(size) + k] = kept(fr[k]);
            im[p * ConvolutionKernel::spectrumStride(size) + k] = kept(fi[k]);
        }
    }
}

int partitionsOf(int taps, int size)
{
    return taps > 0 ? (taps + size - 1) / size : 0;
}

} // namespace

ConvolutionKernel::ConvolutionKernel(const double* ir, int length, int block, int farBlock)
    : impulse(ir, ir + length), blockSize(block), transform(2 * block), head(block, 0.0), farSize(farBlock)
{
    const int nearEnd = farBlock > 0 ? std::min(length, 2 * farBlock) : length;
    partitionCount = partitionsOf(nearEnd - block, block);
    farCount = farBlock > 0 ? partitionsOf(length - 2 * farBlock, farBlock) : 0;
    for (int j = 0; j < block && j < length; ++j)
        head[block - 1 - j] = ir[j];
    partitionSpectra(ir, block, nearEnd, block, partitionCount, re, im);
    if (farCount > 0)
        partitionSpectra(ir, 2 * farBlock, length, farBlock, farCount, farRe, farIm);
}
