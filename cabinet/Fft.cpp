#include "cabinet/Fft.h"

#include <utility>

#include "cabinet/CabinetMath.h"

Fft::Fft(int size) : n(size), cosTable(size / 2), sinTable(size / 2), reversed(size)
{
    for (int k = 0; k < n / 2; ++k)
    {
        const double phase = 2.0 * CabinetMath::pi * static_cast<double>(k) / static_cast<double>(n);
        cosTable[k] = CabinetMath::cosine(phase);
        sinTable[k] = CabinetMath::sine(phase);
    }
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    for (int i = 0; i < n; ++i)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);
        reversed[i] = r;
    }
}

void Fft::transform(double* re, double* im, double sign) const noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const int j = reversed[i];
        if (j > i)
        {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    // Butterflies of span half: w = e^(sign 2 pi i k/(2 half)) = table[k * n/(2 half)].
    for (int half = 1; half < n; half *= 2)
    {
        const int stride = n / (2 * half);
        for (int start = 0; start < n; start += 2 * half)
        {
            for (int k = 0; k < half; ++k)
            {
                const double wr = cosTable[k * stride];
                const double wi = sign * sinTable[k * stride];
                const int a = start + k;
                const int b = a + half;
                const double tr = re[b] * wr - im[b] * wi;
                const double ti = re[b] * wi + im[b] * wr;
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
        }
    }
}
