#include "shell/HostText.h"

#include <cmath>
#include <cstdint>

namespace HostText
{

void copy(char* dst, const char* src, size_t maxLen)
{
    size_t n = 0;
    while (n < maxLen && src[n] != 0)
    {
        dst[n] = src[n];
        ++n;
    }
    // A cut text ends before a character it would split: the UTF-8 bytes
    // that continue a character (10xxxxxx) go with it.
    if (src[n] != 0)
        while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80)
            --n;
    dst[n] = 0;
}

bool ascii(const char16_t* text, char* to, size_t size)
{
    for (size_t i = 0; i < size; ++i)
    {
        if (text[i] == 0)
        {
            to[i] = '\0';
            return true;
        }
        if (text[i] > 0x7F)
            return false;
        to[i] = static_cast<char>(text[i]);
    }
    return false;
}

void number(float value, char* text, int maxLen)
{
    if (maxLen <= 0)
    {
        *text = 0;
        return;
    }
    double v = value;
    if (std::isnan(v))
    {
        copy(text, "NaN", static_cast<size_t>(maxLen));
        return;
    }
    const bool negative = v < 0.0;
    const double a = std::fabs(v);
    // Characters left for the digits and the point.
    const int avail = maxLen - (negative ? 1 : 0);
    const int digitLimit = avail < 15 ? avail : 15; // what a uint64 holds exactly
    // Integer digits, then fraction digits in what is left after the point.
    int intDigits = 1;
    for (double p = 10.0; intDigits <= digitLimit && a >= p; p *= 10.0)
        ++intDigits;
    char buffer[40];
    int len = 0;
    for (;;)
    {
        if (std::isinf(a) || intDigits > digitLimit)
        {
            copy(text, "Huge!", static_cast<size_t>(maxLen));
            return;
        }
        const int fraction = intDigits < avail ? avail - intDigits - 1 : 0;
        const int totalDigits = intDigits + fraction > 15 ? 15 : intDigits + fraction;
        const int fracDigits = totalDigits - intDigits;
        double scale = 1.0;
        for (int i = 0; i < fracDigits; ++i)
            scale *= 10.0;
        const uint64_t scaled = static_cast<uint64_t>(std::llround(a * scale));
        uint64_t limit = 1;
        for (int i = 0; i < totalDigits; ++i)
            limit *= 10;
        if (scaled >= limit)
        {
            // Rounding carried into a new integer digit (9.9999999 -> 10.00000).
            ++intDigits;
            continue;
        }
        char digits[20];
        uint64_t rest = scaled;
        for (int i = totalDigits - 1; i >= 0; --i)
        {
            digits[i] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        }
        if (negative)
            buffer[len++] = '-';
        for (int i = 0; i < intDigits; ++i)
            buffer[len++] = digits[i];
        if (fracDigits > 0)
        {
            buffer[len++] = '.';
            for (int i = intDigits; i < totalDigits; ++i)
                buffer[len++] = digits[i];
        }
        buffer[len] = 0;
        break;
    }
    copy(text, buffer, static_cast<size_t>(maxLen));
}

} // namespace HostText
