// The effect's saved state as one small binary chunk, the same for every
// format that stores state as bytes:
//
//   offset 0   "ZRV4"                 magic
//   offset 4   u32 version            1
//   offset 8   u32 count              number of values that follow (28)
//   offset 12  count x float32        normalised values by parameter index
//
// all little-endian. A reader refuses a chunk it cannot take whole (short,
// foreign, another version or count, a value that is not a normalised
// number) and then changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/ParameterTable.h"

class ZRV4Effect;

namespace StateChunk
{

constexpr size_t headerSize = 12;
constexpr size_t size = headerSize + 4 * kNumParameters;
constexpr uint32_t version = 1;

// Bytes that follow a valid header (at least headerSize bytes); 0 for a bad one.
size_t payloadSize(const uint8_t* header);

// The values of a valid chunk of length bytes; false and values untouched otherwise.
bool parse(const uint8_t* data, size_t length, float (&values)[kNumParameters]);

void save(const ZRV4Effect& effect, uint8_t (&out)[size]);

// Validates the whole chunk first; on false nothing changed.
bool load(ZRV4Effect& effect, const uint8_t* data, size_t length);

} // namespace StateChunk
