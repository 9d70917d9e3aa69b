// The convolver's inner loops: the head's dot product (in double), the
// spectral products and the FFT's butterflies (in float: the partitions'
// spectra are single precision). One version works on 16-byte vectors, two
// doubles or four floats (SSE2 on x86-64, Advanced SIMD on aarch64, scalar
// code elsewhere); on x86-64 Linux a second one works on the 32 bytes of AVX,
// four doubles or eight floats, for processors that have it. Both run, for
// every result, the same IEEE operations in the same order, so they give the
// same bits: the vector width only decides how many results are made at once.
#pragma once

#include <cstddef>
#include <cstring>

namespace float_lanes
{
// Four floats as the lanes of one vector, in GCC's vector extensions (SSE on
// x86-64, Advanced SIMD on aarch64, scalar operations elsewhere); every
// operator rounds lane by lane as the scalar float operation does.
typedef float Four __attribute__((vector_size(16)));
typedef float Two __attribute__((vector_size(8)));

inline Four load(const float* p) noexcept
{
    Four v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(float* p, Four v) noexcept
{
    std::memcpy(p, &v, sizeof v);
}

inline void store(float* p, Two v) noexcept
{
    std::memcpy(p, &v, sizeof v);
}
} // namespace float_lanes

struct ConvolverLoops
{
    // sum_j h[j] x[j] over j < count (a multiple of 8; h on a 16-byte
    // boundary), as four running sums s_r of the taps j = r mod 4, taken in
    // order of j, and (s0 + s1) + (s2 + s3).
    double (*dot)(const double* h, const double* x, int count) noexcept;
    // a[b] += x_p[b] h_p[b] over `bins` complex bins for p < count in turn,
    // where partition p's spectra are x - p xStride and h + p hStride (all on
    // 16-byte boundaries); each product's real and imaginary parts are
    // xr hr - xi hi and xr hi + xi hr.
    void (*multiplyAdd)(float* ar, float* ai, const float* xr, const float* xi, std::ptrdiff_t xStride,
                        const float* hr, const float* hi, std::ptrdiff_t hStride, int count, int bins) noexcept;

    // Two stages of the FFT's butterflies at once, those of spans `span` and
    // 2 span, for its quadruples [first, end) (see Fft): w the twiddles of
    // span `span`, v those of 2 span.
    void (*stagePair)(float* re, float* im, const float* wr, const float* wi, const float* vr, const float* vi,
                      int span, int first, int end) noexcept;

    static const ConvolverLoops& pairs() noexcept;
    // The AVX version, where this build has one and the processor runs it;
    // null otherwise.
    static const ConvolverLoops* avx() noexcept;
    // The widest version this processor runs: what a convolver uses.
    static const ConvolverLoops& best() noexcept;
};
