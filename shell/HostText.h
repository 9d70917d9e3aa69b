// Texts written into the fixed buffers that hosts hand a plug-in: bounded
// copies and numbers printed in a given width.
#pragma once

#include <cstddef>

namespace HostText
{

// Copies at most maxLen characters of src and a NUL, so dst needs maxLen + 1 bytes.
void copy(char* dst, const char* src, size_t maxLen);

// Prints value in at most maxLen characters and a NUL: integer digits, a
// point, then as many fraction digits as fit (0.5 gives "0.500000" for 8);
// "NaN" for NaN and "Huge!" where the integer digits do not fit.
void number(float value, char* text, int maxLen);

} // namespace HostText
