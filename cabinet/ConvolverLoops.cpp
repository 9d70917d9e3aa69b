#include "cabinet/ConvolverLoops.h"

#include <algorithm>
#include <cstring>

#include "tubes/DoublePair.h"

// Windows stays on pairs: mingw-w64's g++ does not align the stack to the 32
// bytes that spilled AVX values need.
#if defined(__x86_64__) && !defined(_WIN32)
#define ZRV4_AVX_LOOPS 1
#endif

namespace
{

using double_pair::Pair;
using float_lanes::Four;

// The loops are templates over the lane type V: double, Pair or Quad for
// the head's dot product, float, Four or Eight for the spectra. They are
// always inlined, so that the AVX entry points below compile them, Quad and
// Eight values included, as AVX code, and no such value crosses a function
// boundary compiled without it.
#define ZRV4_LOOP inline __attribute__((always_inline))

// V's element, and V on any boundary of its element's alignment, as a
// reference type: no V is passed by value. (Wide vectors handed over by
// value would change the calling convention between AVX code and code
// without it.)
template <typename V> struct Lanes;
template <> struct Lanes<double>
{
    typedef double element;
    typedef double type __attribute__((may_alias));
};
template <> struct Lanes<Pair>
{
    typedef double element;
    typedef Pair type __attribute__((aligned(8), may_alias));
};
template <> struct Lanes<float>
{
    typedef float element;
    typedef float type __attribute__((may_alias));
};
template <> struct Lanes<Four>
{
    typedef float element;
    typedef Four type __attribute__((aligned(4), may_alias));
};

template <typename V> constexpr int lanes = sizeof(V) / sizeof(typename Lanes<V>::element);

template <typename V> ZRV4_LOOP const typename Lanes<V>::type& at(const typename Lanes<V>::element* p) noexcept
{
    return *reinterpret_cast<const typename Lanes<V>::type*>(p);
}

template <typename V> ZRV4_LOOP typename Lanes<V>::type& at(typename Lanes<V>::element* p) noexcept
{
    return *reinterpret_cast<typename Lanes<V>::type*>(p);
}

template <typename T> ZRV4_LOOP T* aligned(T* p) noexcept
{
    return static_cast<T*>(__builtin_assume_aligned(p, 16));
}

// `width` taps from j on into the four running sums s (each lane's taps in
// order of j).
template <typename V, int width> ZRV4_LOOP void addTaps(V* s, const double* h, const double* x, int j) noexcept
{
    constexpr int n = lanes<V>;
#pragma GCC unroll 16
    for (int u = 0; u < width; u += n)
    {
        // (Copies, which g++ keeps in the sums' registers better than at()'s
        // references.)
        V taps, inputs;
        std::memcpy(&taps, h + j + u, sizeof taps);
        std::memcpy(&inputs, x + j + u, sizeof inputs);
        s[u / n % (4 / n)] += taps * inputs;
    }
}

// The four running sums are one V of four lanes or two of two; each lane
// adds its taps in the same order either way. Steps of 32 taps where they
// fit spend fewer instructions on the loop; the sums are the same.
template <typename V> ZRV4_LOOP double dot(const double* h, const double* x, int count) noexcept
{
    h = aligned(h);
    V s[4 / lanes<V>] = {};
    int j = 0;
    for (; j + 32 <= count; j += 32)
        addTaps<V, 32>(s, h, x, j);
    for (; j < count; j += 8)
        addTaps<V, 8>(s, h, x, j);
    double r[4];
    std::memcpy(r, s, sizeof r);
    return (r[0] + r[1]) + (r[2] + r[3]);
}

// Bins from b on in steps of lanes<V>, while a whole step fits: two
// partitions' products, or one (y, g null).
template <typename V, bool two>
ZRV4_LOOP void products(float* ar, float* ai, const float* xr, const float* xi, const float* hr, const float* hi,
                        const float* yr, const float* yi, const float* gr, const float* gi, int& b,
                        int bins) noexcept
{
    for (; b + lanes<V> <= bins; b += lanes<V>)
    {
        const V x0 = at<V>(xr + b), x1 = at<V>(xi + b), h0 = at<V>(hr + b), h1 = at<V>(hi + b);
        V re = at<V>(ar + b) + (x0 * h0 - x1 * h1);
        V im = at<V>(ai + b) + (x0 * h1 + x1 * h0);
        if constexpr (two)
        {
            const V y0 = at<V>(yr + b), y1 = at<V>(yi + b), g0 = at<V>(gr + b), g1 = at<V>(gi + b);
            re = re + (y0 * g0 - y1 * g1);
            im = im + (y0 * g1 + y1 * g0);
        }
        at<V>(ar + b) = re;
        at<V>(ai + b) = im;
    }
}

// Every bin: in V, then in Fours and one at a time for the bins left over.
template <typename V, bool two>
ZRV4_LOOP void allBins(float* ar, float* ai, const float* xr, const float* xi, const float* hr, const float* hi,
                       const float* yr, const float* yi, const float* gr, const float* gi, int bins) noexcept
{
    // Every spectrum starts on a 16-byte boundary, which lets 16-byte
    // multiplications read straight from memory.
    ar = aligned(ar), ai = aligned(ai), xr = aligned(xr), xi = aligned(xi), hr = aligned(hr),
    hi = aligned(hi);
    int b = 0;
    products<V, two>(ar, ai, xr, xi, hr, hi, yr, yi, gr, gi, b, bins);
    if constexpr (4 < lanes<V>)
        products<Four, two>(ar, ai, xr, xi, hr, hi, yr, yi, gr, gi, b, bins);
    products<float, two>(ar, ai, xr, xi, hr, hi, yr, yi, gr, gi, b, bins);
}

// Two partitions a pass, so that the sums are loaded and stored half as
// often.
template <typename V>
ZRV4_LOOP void multiplyAdd(float* ar, float* ai, const float* xr, const float* xi, std::ptrdiff_t xStride,
                           const float* hr, const float* hi, std::ptrdiff_t hStride, int count, int bins) noexcept
{
    int p = 0;
    for (; p + 2 <= count; p += 2)
        allBins<V, true>(ar, ai, xr - p * xStride, xi - p * xStride, hr + p * hStride, hi + p * hStride,
                         aligned(xr - (p + 1) * xStride), aligned(xi - (p + 1) * xStride),
                         aligned(hr + (p + 1) * hStride), aligned(hi + (p + 1) * hStride), bins);
    if (p < count)
        allBins<V, false>(ar, ai, xr - p * xStride, xi - p * xStride, hr + p * hStride, hi + p * hStride,
                          nullptr, nullptr, nullptr, nullptr, bins);
}

// One butterfly on values held apart, lane by lane: a and b become a + w b
// and a - w b. Arguments are locals, never memory: a V& assumes V's full
// alignment.
template <typename T> ZRV4_LOOP void butterfly(T& ar, T& ai, T& br, T& bi, const T& wr, const T& wi) noexcept
{
    const T tr = br * wr - bi * wi;
    const T ti = br * wi + bi * wr;
    br = ar - tr;
    bi = ai - ti;
    ar += tr;
    ai += ti;
}

// Quadruples from j on, in steps of lanes<V> while a whole step fits, of
// x[j], x[j + s], x[j + 2s], x[j + 3s]: the stage of span s (pairs 0-1 and
// 2-3, twiddle w[j]), then that of span 2s (pairs 0-2 with v[j] and 1-3 with
// u[j]), the four values held in registers. The two stages' butterflies are
// the same operations as stage after stage.
template <typename V>
ZRV4_LOOP void quadruples(float* re, float* im, int s, const float* wr, const float* wi, const float* vr,
                          const float* vi, const float* ur, const float* ui, int& j, int count) noexcept
{
    for (; j + lanes<V> <= count; j += lanes<V>)
    {
        V r0 = at<V>(re + j), i0 = at<V>(im + j), r1 = at<V>(re + j + s), i1 = at<V>(im + j + s);
        V r2 = at<V>(re + j + 2 * s), i2 = at<V>(im + j + 2 * s);
        V r3 = at<V>(re + j + 3 * s), i3 = at<V>(im + j + 3 * s);
        const V w0 = at<V>(wr + j), w1 = at<V>(wi + j), v0 = at<V>(vr + j), v1 = at<V>(vi + j);
        const V u0 = at<V>(ur + j), u1 = at<V>(ui + j);
        butterfly<V>(r0, i0, r1, i1, w0, w1);
        butterfly<V>(r2, i2, r3, i3, w0, w1);
        butterfly<V>(r0, i0, r2, i2, v0, v1);
        butterfly<V>(r1, i1, r3, i3, u0, u1);
        at<V>(re + j) = r0;
        at<V>(im + j) = i0;
        at<V>(re + j + s) = r1;
        at<V>(im + j + s) = i1;
        at<V>(re + j + 2 * s) = r2;
        at<V>(im + j + 2 * s) = i2;
        at<V>(re + j + 3 * s) = r3;
        at<V>(im + j + 3 * s) = i3;
    }
}

// The four Fours a, b, c, d as the four columns of which they are the rows:
// {a0, b0, c0, d0}, {a1, b1, c1, d1}, ... (its own inverse).
ZRV4_LOOP void transpose(Four& a, Four& b, Four& c, Four& d) noexcept
{
    const Four t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5), t1 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Four t2 = __builtin_shufflevector(a, b, 2, 6, 3, 7), t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
    b = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
    c = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
    d = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
}

template <typename V>
ZRV4_LOOP void stagePair(float* re, float* im, const float* wr, const float* wi, const float* vr, const float* vi,
                         int span, int first, int end) noexcept
{
    if (span == 1)
    {
        // Quadruple q is x[4q .. 4q + 3]: one twiddle per stage. Four
        // quadruples at a time, one per lane, transposed from the four
        // quadruples in memory.
        int q = first;
        for (; q + 4 <= end; q += 4)
        {
            float* r = re + 4 * q;
            float* i = im + 4 * q;
            Four r0 = at<Four>(r), r1 = at<Four>(r + 4), r2 = at<Four>(r + 8), r3 = at<Four>(r + 12);
            Four i0 = at<Four>(i), i1 = at<Four>(i + 4), i2 = at<Four>(i + 8), i3 = at<Four>(i + 12);
            transpose(r0, r1, r2, r3);
            transpose(i0, i1, i2, i3);
            const Four w0 = Four{} + wr[0], w1 = Four{} + wi[0];
            butterfly<Four>(r0, i0, r1, i1, w0, w1);
            butterfly<Four>(r2, i2, r3, i3, w0, w1);
            butterfly<Four>(r0, i0, r2, i2, Four{} + vr[0], Four{} + vi[0]);
            butterfly<Four>(r1, i1, r3, i3, Four{} + vr[1], Four{} + vi[1]);
            transpose(r0, r1, r2, r3);
            transpose(i0, i1, i2, i3);
            at<Four>(r) = r0;
            at<Four>(r + 4) = r1;
            at<Four>(r + 8) = r2;
            at<Four>(r + 12) = r3;
            at<Four>(i) = i0;
            at<Four>(i + 4) = i1;
            at<Four>(i + 8) = i2;
            at<Four>(i + 12) = i3;
        }
        for (; q < end; ++q)
        {
            int j = 0;
            quadruples<float>(re + 4 * q, im + 4 * q, 1, wr, wi, vr, vi, vr + 1, vi + 1, j, 1);
        }
        return;
    }
    // Quadruple q: block q / span of 4 span values, position k = q % span.
    while (first < end)
    {
        const int k = first % span;
        const int run = std::min(end - first, span - k);
        const int a = first / span * 4 * span + k;
        float *r = re + a, *i = im + a;
        const float *u = vr + k + span, *ui = vi + k + span;
        int j = 0;
        quadruples<V>(r, i, span, wr + k, wi + k, vr + k, vi + k, u, ui, j, run);
        if constexpr (4 < lanes<V>)
            quadruples<Four>(r, i, span, wr + k, wi + k, vr + k, vi + k, u, ui, j, run);
        quadruples<float>(r, i, span, wr + k, wi + k, vr + k, vi + k, u, ui, j, run);
        first += run;
    }
}

double pairDot(const double* h, const double* x, int count) noexcept
{
    return dot<Pair>(h, x, count);
}

void pairMultiplyAdd(float* ar, float* ai, const float* xr, const float* xi, std::ptrdiff_t xStride,
                     const float* hr, const float* hi, std::ptrdiff_t hStride, int count, int bins) noexcept
{
    multiplyAdd<Four>(ar, ai, xr, xi, xStride, hr, hi, hStride, count, bins);
}

void pairStagePair(float* re, float* im, const float* wr, const float* wi, const float* vr, const float* vi,
                   int span, int first, int end) noexcept
{
    stagePair<Four>(re, im, wr, wi, vr, vi, span, first, end);
}

const ConvolverLoops pairLoops = {pairDot, pairMultiplyAdd, pairStagePair};

#ifdef ZRV4_AVX_LOOPS
typedef double Quad __attribute__((vector_size(32)));
typedef float Eight __attribute__((vector_size(32)));
template <> struct Lanes<Quad>
{
    typedef double element;
    typedef Quad type __attribute__((aligned(8), may_alias));
};
template <> struct Lanes<Eight>
{
    typedef float element;
    typedef Eight type __attribute__((aligned(4), may_alias));
};

__attribute__((target("avx"))) double avxDot(const double* h, const double* x, int count) noexcept
{
    return dot<Quad>(h, x, count);
}

__attribute__((target("avx"))) void avxMultiplyAdd(float* ar, float* ai, const float* xr, const float* xi,
                                                   std::ptrdiff_t xStride, const float* hr, const float* hi,
                                                   std::ptrdiff_t hStride, int count, int bins) noexcept
{
    multiplyAdd<Eight>(ar, ai, xr, xi, xStride, hr, hi, hStride, count, bins);
}

__attribute__((target("avx"))) void avxStagePair(float* re, float* im, const float* wr, const float* wi,
                                                 const float* vr, const float* vi, int span, int first,
                                                 int end) noexcept
{
    stagePair<Eight>(re, im, wr, wi, vr, vi, span, first, end);
}

const ConvolverLoops avxLoops = {avxDot, avxMultiplyAdd, avxStagePair};
#endif

} // namespace

const ConvolverLoops& ConvolverLoops::pairs() noexcept
{
    return pairLoops;
}

const ConvolverLoops* ConvolverLoops::avx() noexcept
{
#ifdef ZRV4_AVX_LOOPS
    // The processor's features, read by libgcc's start-up code; made sure of
    // here for callers that run before it (constructors of static objects).
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx"))
        return &avxLoops;
#endif
    return nullptr;
}

const ConvolverLoops& ConvolverLoops::best() noexcept
{
    const ConvolverLoops* wide = avx();
    return wide != nullptr ? *wide : pairLoops;
}
