// The effect's state as bytes, for formats whose hosts store a chunk (VST3,
// CLAP). Version 2, little-endian:
//
//   offset  size  field
//   0       4     magic "ZRV4"
//   4       4     version (uint32) = 2
//   8       4     count (uint32) = number of values = 29
//   12      4*n   the parameter values (float32) by index
//
// Version 1 (count 28, written before the cabinet) is still read: its
// values load with the cabinet Off, the sound it was saved with. A chunk is
// taken whole or not at all: one that is short, long, foreign, of another
// version or count, or holds a value the formats cannot hold (NaN, outside
// 0..1, a stepped parameter between its steps) changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/ParameterTable.h"

class ZRV4Effect;

namespace StateChunk
{

constexpr uint32_t version = 2;
constexpr size_t headerSize = 12;
constexpr size_t size = headerSize + 4 * kNumParameters;
// The earlier version that is still read, and its number of values.
constexpr uint32_t version1 = 1;
constexpr uint32_t version1Count = kNumVstParameters;

// Bytes of values that follow a valid header (of at least headerSize bytes),
// 0 for a header this version does not read.
size_t payloadSize(const uint8_t* header);

// The values of a valid chunk of exactly `length` bytes (a version 1 chunk
// gives the defaults for parameters it did not have, the cabinet Off);
// false, and values untouched, for anything else.
bool parse(const uint8_t* data, size_t length, float (&values)[kNumParameters]);

void write(const float (&values)[kNumParameters], uint8_t (&out)[size]);
// The effect's current values.
void save(const ZRV4Effect& effect, uint8_t (&out)[size]);

// Applies a valid chunk to the effect as a program change would (Mode
// Rhythm after the other Rhythm values); false, and nothing changed, for
// anything else.
bool load(ZRV4Effect& effect, const uint8_t* data, size_t length);

} // namespace StateChunk
