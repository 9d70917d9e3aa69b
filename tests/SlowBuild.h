// The builds that run many times slower than the native Release one: under
// AddressSanitizer or ThreadSanitizer, or for arm64 (emulated on the test
// machine). A case that repeats the same code over more seeds, presets or
// values runs fewer of them there: the native build runs them all, and the
// values that stay still reach every path whose memory, threads or
// processor's arithmetic the slow build is there to check.
#pragma once

#include <cstdlib>

namespace slow_build
{

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__aarch64__)
constexpr bool active = true;
#else
constexpr bool active = false;
#endif

// `standard` natively, `fewer` in a slow build; ZRV4_FULL_REPEATS=1 runs the
// standard count everywhere.
inline int repeats(int standard, int fewer)
{
    const char* full = std::getenv("ZRV4_FULL_REPEATS");
    if (!active || (full != nullptr && full[0] == '1'))
        return standard;
    return fewer;
}

} // namespace slow_build
