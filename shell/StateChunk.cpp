#include "shell/StateChunk.h"

#include <cmath>
#include <cstring>

#include "shell/ZRV4Effect.h"

namespace StateChunk
{
namespace
{

constexpr uint8_t magic[4] = {'Z', 'R', 'V', '4'};

uint32_t readU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void writeU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A value that the formats writing chunks can hold: 0..1, and for a stepped
// parameter one of its steps (the host's values and the panel's are taken
// that way). A chunk with any other value (NaN included) was damaged or
// written by something else; it is refused whole rather than guessed at, so
// that a loaded state is always one that was saved, and saves back exactly.
bool isHeldValue(int32_t index, float v)
{
    if (!(v >= 0.0f && v <= 1.0f))
        return false;
    const int steps = ParameterTable::stepCount(index);
    if (steps == 0)
        return true;
    const float s = v * static_cast<float>(steps);
    return s == std::floor(s);
}

} // namespace

size_t payloadSize(const uint8_t* header)
{
    if (header == nullptr || std::memcmp(header, magic, sizeof(magic)) != 0)
        return 0;
    const uint32_t v = readU32(header + 4), count = readU32(header + 8);
    if (v == version && count == kNumParameters)
        return size - headerSize;
    if (v == version1 && count == version1Count)
        return 4 * static_cast<size_t>(version1Count);
    return 0;
}

bool parse(const uint8_t* data, size_t length, float (&values)[kNumParameters])
{
    if (data == nullptr || length < headerSize)
        return false;
    const size_t payload = payloadSize(data);
    if (payload == 0 || length != headerSize + payload)
        return false;
    const int32_t count = static_cast<int32_t>(payload / 4);
    float read[kNumParameters];
    for (int32_t i = count; i < kNumParameters; ++i)
        read[i] = ParameterTable::info(i).defaultValue;
    for (int32_t i = 0; i < count; ++i)
    {
        const uint32_t bits = readU32(data + headerSize + 4 * static_cast<size_t>(i));
        std::memcpy(&read[i], &bits, sizeof(float));
        if (!isHeldValue(i, read[i]))
            return false;
    }
    std::memcpy(values, read, sizeof(read));
    return true;
}

void write(const float (&values)[kNumParameters], uint8_t (&out)[size])
{
    std::memcpy(out, magic, sizeof(magic));
    writeU32(out + 4, version);
    writeU32(out + 8, kNumParameters);
    for (int32_t i = 0; i < kNumParameters; ++i)
    {
        uint32_t bits;
        std::memcpy(&bits, &values[i], sizeof(float));
        writeU32(out + headerSize + 4 * static_cast<size_t>(i), bits);
    }
}

void save(const ZRV4Effect& effect, uint8_t (&out)[size])
{
    float values[kNumParameters];
    for (int32_t i = 0; i < kNumParameters; ++i)
        values[i] = effect.getParameter(i);
    write(values, out);
}

bool load(ZRV4Effect& effect, const uint8_t* data, size_t length)
{
    float values[kNumParameters];
    if (!parse(data, length, values))
        return false;
    for (int32_t index : ZRV4Effect::applyOrder)
        effect.setParameter(index, values[index]);
    return true;
}

} // namespace StateChunk
