#pragma once

// Marks the small functions of the per-sample path that the engine's block
// loops must inline: the compiler's size limits would otherwise leave calls,
// and the spills around them, in the innermost loop. Sanitizer builds keep
// the ordinary inlining.
#if defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ZRV4_HOT inline __attribute__((always_inline))
#else
#define ZRV4_HOT inline
#endif
