#pragma once

#include <cstring>

// Two doubles as the two lanes of one vector, in GCC's vector extensions:
// the compiler maps the operators onto SSE2 on x86-64 and onto Advanced SIMD
// (NEON) on aarch64, and onto two scalar operations on a target with
// neither. Every operator works lane by lane with the IEEE double operation of
// the scalar code, so a lane rounds exactly as the scalar form does (the build
// keeps multiply-adds unfused, see CMakeLists.txt).
namespace double_pair
{
typedef double Pair __attribute__((vector_size(16)));
// A lane comparison gives all bits set (true) or none (false) per lane.
typedef long long Mask __attribute__((vector_size(16)));
// Two indices, as the truncation of a pair gives them.
typedef int IndexPair __attribute__((vector_size(8)));

inline Pair load(const double* p) noexcept
{
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(double* p, Pair v) noexcept
{
    std::memcpy(p, &v, sizeof v);
}

inline Pair both(double v) noexcept
{
    return Pair{v, v};
}

// True when both lanes lie within [low, high] (so neither is a NaN). SSE2
// gathers the two comparisons' lanes in one instruction, which g++ does not
// find from the generic form.
inline bool within(Pair v, double low, double high) noexcept
{
#if defined(__SSE2__)
    return __builtin_ia32_movmskpd(__builtin_ia32_andpd(__builtin_ia32_cmplepd(v, both(high)),
                                                        __builtin_ia32_cmplepd(both(low), v))) == 3;
#else
    const Mask inside = (v <= both(high)) & (v >= both(low));
    return (inside[0] & inside[1]) != 0;
#endif
}

// a > b ? a : b and a < b ? a : b per lane: b where a lane is NaN, as the
// scalar forms of the same expressions give.
inline Pair greater(Pair a, Pair b) noexcept
{
    return a > b ? a : b;
}

inline Pair lesser(Pair a, Pair b) noexcept
{
    return a < b ? a : b;
}

// Truncation towards zero, as static_cast<int> of each lane (lanes in range).
inline IndexPair truncate(Pair v) noexcept
{
    return __builtin_convertvector(v, IndexPair);
}

// {a[0], b[0]} and {a[1], b[1]}.
inline Pair firstLanes(Pair a, Pair b) noexcept
{
    return __builtin_shufflevector(a, b, 0, 2);
}

inline Pair secondLanes(Pair a, Pair b) noexcept
{
    return __builtin_shufflevector(a, b, 1, 3);
}
} // namespace double_pair
