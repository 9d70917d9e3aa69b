#include "cabinet/ConvolutionKernel.h"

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

ConvolutionKernel::ConvolutionKernel(const double* ir, int length, int block)
    : impulse(ir, ir + length), blockSize(block),
      partitionCount(length > block ? (length - block + block - 1) / block : 0), transform(2 * block),
      head(block, 0.0), re(static_cast<std::size_t>(partitionCount) * (block + 1)),
      im(static_cast<std::size_t>(partitionCount) * (block + 1))
{
    for (int j = 0; j < block && j < length; ++j)
        head[block - 1 - j] = ir[j];
    const int n = 2 * block;
    const double scale = 1.0 / static_cast<double>(n);
    std::vector<double> fr(n), fi(n);
    for (int p = 0; p < partitionCount; ++p)
    {
        // Partition p, zero-padded at the front: with overlap-save the frame
        // holds [previous block, this block] and the valid outputs are the
        // second half, so the taps sit at the frame's start.
        for (int j = 0; j < n; ++j)
        {
            const int tap = block + p * block + j;
            fr[j] = j < block && tap < length ? ir[tap] * scale : 0.0;
            fi[j] = 0.0;
        }
        transform.forward(fr.data(), fi.data());
        for (int k = 0; k <= block; ++k)
        {
            re[p * (block + 1) + k] = fr[k];
            im[p * (block + 1) + k] = fi[k];
        }
    }
}
