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

// Whether the standard counts apply: natively, or where ZRV4_FULL_REPEATS=1
// asks for them.
inline bool fullRepeats()
{
    const char* full = std::getenv("ZRV4_FULL_REPEATS");
    return !active || (full != nullptr && full[0] == '1');
}

// `standard` natively, `fewer` in a slow build.
inline int repeats(int standard, int fewer)
{
    return fullRepeats() ? standard : fewer;
}

} // namespace slow_build
