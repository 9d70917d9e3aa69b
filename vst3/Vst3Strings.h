// The interface's text is UTF-16 in fixed arrays; ours is ASCII.
#pragma once

#include <cstddef>

#include "interfaces/Vst3Interface.h"

namespace vst3
{

// Copies text into a 128-unit string, cut to fit, always terminated.
inline void copyString(String128 to, const char* text)
{
    size_t i = 0;
    for (; text != nullptr && text[i] != '\0' && i + 1 < 128; ++i)
        to[i] = static_cast<char16>(static_cast<unsigned char>(text[i]));
    to[i] = 0;
}

// ASCII of a terminated UTF-16 string; false when it holds anything else or
// does not fit.
inline bool toAscii(const char16* text, char* to, size_t size)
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

} // namespace vst3
