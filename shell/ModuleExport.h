// Marks a module's entry points. Our code is built with hidden visibility;
// the module's export list (a version script, or on Windows a module
// definition file) names what it exports.
#pragma once

#if defined(_WIN32)
#define ZRV4_EXPORT
#else
#define ZRV4_EXPORT __attribute__((visibility("default")))
#endif
