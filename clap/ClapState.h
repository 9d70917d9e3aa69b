// The plug-in's state as a byte chunk: "ZRV4", version 1, the parameter count
// 28, then the 28 normalised values as float32, all little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "shell/ZRV4Effect.h"

namespace ClapState
{

constexpr size_t headerSize = 12;
constexpr size_t size = headerSize + 4 * kNumParameters;
constexpr uint32_t version = 1;

inline uint32_t readU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline void writeU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Bytes that follow a valid header; 0 for a bad one.
inline size_t payloadSize(const uint8_t* header)
{
    if (std::memcmp(header, "ZRV4", 4) != 0 || readU32(header + 4) != version ||
        readU32(header + 8) != static_cast<uint32_t>(kNumParameters))
        return 0;
    return size - headerSize;
}

inline bool parse(const uint8_t* data, size_t length, float (&values)[kNumParameters])
{
    if (data == nullptr || length != size || payloadSize(data) == 0)
        return false;
    for (int32_t i = 0; i < kNumParameters; ++i)
    {
        const uint32_t bits = readU32(data + headerSize + 4 * i);
        std::memcpy(&values[i], &bits, 4);
        if (values[i] != values[i])
            return false; // NaN
    }
    return true;
}

inline void save(const ZRV4Effect& effect, uint8_t (&out)[size])
{
    std::memcpy(out, "ZRV4", 4);
    writeU32(out + 4, version);
    writeU32(out + 8, static_cast<uint32_t>(kNumParameters));
    for (int32_t i = 0; i < kNumParameters; ++i)
    {
        const float v = effect.getParameter(i);
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        writeU32(out + headerSize + 4 * i, bits);
    }
}

// Validates everything first; on false nothing changed.
inline bool load(ZRV4Effect& effect, const uint8_t* data, size_t length)
{
    float values[kNumParameters];
    if (!parse(data, length, values))
        return false;
    for (int32_t index : ZRV4Effect::applyOrder)
        effect.setParameter(index, values[index]);
    return true;
}

} // namespace ClapState
