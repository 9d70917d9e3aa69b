// WAV and AIFF files built byte by byte, for the tests of the decoder and
// the readers that use it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace audiobytes
{

inline std::string number(uint64_t v, int bytes, bool bigEndian)
{
    std::string s(static_cast<size_t>(bytes), '\0');
    for (int i = 0; i < bytes; ++i)
        s[static_cast<size_t>(bigEndian ? bytes - 1 - i : i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// Integer samples of `bytes` each, or floats (bytes 4 or 8).
inline std::string ints(const std::vector<int64_t>& values, int bytes, bool bigEndian)
{
    std::string s;
    for (int64_t v : values)
        s += number(static_cast<uint64_t>(v), bytes, bigEndian);
    return s;
}
inline std::string floats(const std::vector<double>& values, int bytes, bool bigEndian)
{
    std::string s;
    for (double v : values)
    {
        uint64_t u = 0;
        if (bytes == 4)
        {
            const float f = static_cast<float>(v);
            uint32_t u32;
            std::memcpy(&u32, &f, 4);
            u = u32;
        }
        else
            std::memcpy(&u, &v, 8);
        s += number(u, bytes, bigEndian);
    }
    return s;
}

// A chunk, padded to an even size.
inline std::string chunk(const char* id, const std::string& body, bool bigEndian)
{
    return std::string(id, 4) + number(body.size(), 4, bigEndian) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

// A WAV file: format tag 1 (integer) or 3 (float), as WAVE_FORMAT_EXTENSIBLE when asked.
inline std::string wav(int tag, int channels, uint32_t rate, int bits, const std::string& data, bool extensible = false)
{
    const int block = channels * ((bits + 7) / 8);
    std::string fmt = number(extensible ? 0xFFFE : tag, 2, false) + number(channels, 2, false) + number(rate, 4, false) +
                      number(rate * block, 4, false) + number(block, 2, false) + number(bits, 2, false);
    if (extensible)
        fmt += number(22, 2, false) + number(bits, 2, false) + number(0, 4, false) + number(tag, 2, false) +
               std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    const std::string body = "WAVE" + chunk("fmt ", fmt, false) + chunk("data", data, false);
    return "RIFF" + number(body.size(), 4, false) + body;
}

// The 80-bit extended number of a whole rate.
inline std::string extended(uint32_t rate)
{
    int top = 31;
    while (top > 0 && (rate >> top) == 0)
        --top;
    return number(16383 + top, 2, true) + number(static_cast<uint64_t>(rate) << (63 - top), 8, true);
}

// An AIFF file, or AIFC when `compression` is given; `extra` goes before the sound chunk.
inline std::string aiff(int channels, uint32_t frames, int bits, uint32_t rate, const std::string& data,
                        const char* compression = nullptr, const std::string& extra = "")
{
    std::string comm = number(channels, 2, true) + number(frames, 4, true) + number(bits, 2, true) + extended(rate);
    if (compression != nullptr)
        comm += std::string(compression, 4) + std::string(2, '\0'); // and an empty, padded name
    const std::string body = std::string(compression ? "AIFC" : "AIFF") + chunk("COMM", comm, true) + extra +
                             chunk("SSND", number(0, 8, true) + data, true);
    return "FORM" + number(body.size(), 4, true) + body;
}

} // namespace audiobytes
