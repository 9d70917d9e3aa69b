// Texts written into the fixed buffers that hosts hand a plug-in: bounded
// copies, also into the UTF-16 arrays of some formats, and numbers printed
// in a given width; and the ASCII of a UTF-16 text a host hands over.
#pragma once

#include <cstddef>

namespace HostText
{

// Copies at most maxLen bytes of src and a NUL, so dst needs maxLen + 1
// bytes; a cut falls between two UTF-8 characters.
void copy(char* dst, const char* src, size_t maxLen);

// Copies ASCII text (null: none) into size characters of any width, cut to
// fit and terminated: widening each character gives the UTF-16 text.
template <typename Char> void widen(Char* to, size_t size, const char* text)
{
    size_t i = 0;
    for (; text != nullptr && text[i] != '\0' && i + 1 < size; ++i)
        to[i] = static_cast<Char>(static_cast<unsigned char>(text[i]));
    to[i] = 0;
}
template <typename Char, size_t N> void widen(Char (&to)[N], const char* text)
{
    widen(to, N, text);
}

// The ASCII of a terminated UTF-16 text in size bytes; false when it holds
// anything else or does not fit.
bool ascii(const char16_t* text, char* to, size_t size);

// Prints value in at most maxLen characters and a NUL: integer digits, a
// point, then as many fraction digits as fit (0.5 gives "0.500000" for 8);
// "NaN" for NaN and "Huge!" where the integer digits do not fit.
void number(float value, char* text, int maxLen);

} // namespace HostText
