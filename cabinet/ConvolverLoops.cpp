#include "cabinet/ConvolverLoops.h"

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

// The loops are templates over the lane type V: double, Pair, or Quad. They
// are always inlined, so that the AVX entry points below compile them, Quad
// values included, as AVX code, and no Quad crosses a function boundary
// compiled without it.
#define ZRV4_LOOP inline __attribute__((always_inline))

template <typename V> constexpr int lanes = sizeof(V) / sizeof(double);

// V's lanes at p, on any 8-byte boundary, as a reference: no V is passed by
// value. (Wide vectors handed over by value would change the calling
// convention between AVX code and code without it.)
template <typename V> struct Unaligned;
template <> struct Unaligned<double>
{
    typedef double type __attribute__((may_alias));
};
template <> struct Unaligned<Pair>
{
    typedef Pair type __attribute__((aligned(8), may_alias));
};

template <typename V> ZRV4_LOOP const typename Unaligned<V>::type& at(const double* p) noexcept
{
    return *reinterpret_cast<const typename Unaligned<V>::type*>(p);
}

template <typename V> ZRV4_LOOP typename Unaligned<V>::type& at(double* p) noexcept
{
    return *reinterpret_cast<typename Unaligned<V>::type*>(p);
}

template <typename T> ZRV4_LOOP T* aligned(T* p) noexcept
{
    return static_cast<T*>(__builtin_assume_aligned(p, 16));
}

// The four running sums are one V of four lanes or two of two; each lane
// adds its taps in the same order either way.
template <typename V> ZRV4_LOOP double dot(const double* h, const double* x, int count) noexcept
{
    constexpr int n = lanes<V>;
    h = aligned(h);
    V s[4 / n] = {};
    for (int j = 0; j < count; j += 8)
    {
#pragma GCC unroll 4
        for (int u = 0; u < 8; u += n)
            s[u / n % (4 / n)] += at<V>(h + j + u) * at<V>(x + j + u);
    }
    double r[4];
    std::memcpy(r, s, sizeof r);
    return (r[0] + r[1]) + (r[2] + r[3]);
}

// Bins from b on in steps of lanes<V>, while a whole step fits: two
// partitions' products, or one (y, g null).
template <typename V, bool two>
ZRV4_LOOP void products(double* ar, double* ai, const double* xr, const double* xi, const double* hr,
                        const double* hi, const double* yr, const double* yi, const double* gr,
                        const double* gi, int& b, int bins) noexcept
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

// Every bin: in V, then in pairs and one at a time for the bins left over.
template <typename V, bool two>
ZRV4_LOOP void allBins(double* ar, double* ai, const double* xr, const double* xi, const double* hr,
                       const double* hi, const double* yr, const double* yi, const double* gr,
                       const double* gi, int bins) noexcept
{
    // Every spectrum starts on a 16-byte boundary, which lets pair
    // multiplications read straight from memory.
    ar = aligned(ar), ai = aligned(ai), xr = aligned(xr), xi = aligned(xi), hr = aligned(hr),
    hi = aligned(hi);
    int b = 0;
    products<V, two>(ar, ai, xr, xi, hr, hi, yr, yi, gr, gi, b, bins);
    if constexpr (2 < lanes<V>)
        products<Pair, two>(ar, ai, xr, xi, hr, hi, yr, yi, gr, gi, b, bins);
    products<double, two>(ar, ai, xr, xi, hr, hi, yr, yi, gr, gi, b, bins);
}

// Two partitions a pass, so that the sums are loaded and stored half as
// often.
template <typename V>
ZRV4_LOOP void multiplyAdd(double* ar, double* ai, const double* xr, const double* xi, std::ptrdiff_t xStride,
                           const double* hr, const double* hi, std::ptrdiff_t hStride, int count,
                           int bins) noexcept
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

double pairDot(const double* h, const double* x, int count) noexcept
{
    return dot<Pair>(h, x, count);
}

void pairMultiplyAdd(double* ar, double* ai, const double* xr, const double* xi, std::ptrdiff_t xStride,
                     const double* hr, const double* hi, std::ptrdiff_t hStride, int count, int bins) noexcept
{
    multiplyAdd<Pair>(ar, ai, xr, xi, xStride, hr, hi, hStride, count, bins);
}

const ConvolverLoops pairLoops = {pairDot, pairMultiplyAdd};

#ifdef ZRV4_AVX_LOOPS
typedef double Quad __attribute__((vector_size(32)));
template <> struct Unaligned<Quad>
{
    typedef Quad type __attribute__((aligned(8), may_alias));
};

__attribute__((target("avx"))) double avxDot(const double* h, const double* x, int count) noexcept
{
    return dot<Quad>(h, x, count);
}

__attribute__((target("avx"))) void avxMultiplyAdd(double* ar, double* ai, const double* xr, const double* xi,
                                                   std::ptrdiff_t xStride, const double* hr, const double* hi,
                                                   std::ptrdiff_t hStride, int count, int bins) noexcept
{
    multiplyAdd<Quad>(ar, ai, xr, xi, xStride, hr, hi, hStride, count, bins);
}

const ConvolverLoops avxLoops = {avxDot, avxMultiplyAdd};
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
