#pragma once

// Quad precision (113-bit significand) for the tone filters' references:
// x86-64 has it as __float128, aarch64 as long double.
#include <limits>

#if defined(__SIZEOF_FLOAT128__)
using Quad = __float128;
#else
using Quad = long double;
static_assert(std::numeric_limits<long double>::digits >= 113, "no quad precision type");
#endif
