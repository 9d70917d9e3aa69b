// Decodes WAV and AIFF/AIFC files held in memory, on any platform: WAV
// (PCM 8/16/24/32-bit integer, 32/64-bit IEEE float, also in
// WAVE_FORMAT_EXTENSIBLE) and AIFF/AIFC (big-endian PCM up to 32 bits; AIFC
// 'NONE'/'twos', little-endian 'sowt', 'fl32' and 'fl64' floats). Headers are
// checked against the bytes given: nothing is read outside them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace AudioDecoder
{

enum class Result
{
    ok,
    notAudio,    // neither a WAV nor an AIFF file
    unsupported, // such a file in an encoding not read
    damaged,     // a header that contradicts itself or the bytes given
};

struct Stream
{
    double rate = 0.0;
    int channels = 0;
    size_t frames = 0;
    // Where the interleaved samples start in the bytes, and how they are held.
    size_t offset = 0;
    int bytesPerSample = 0;
    bool isFloat = false;
    bool bigEndian = false;
    bool unsigned8 = false; // 8-bit WAV samples are offset by 128
};

// Reads the header of `size` bytes; on success `stream` describes samples
// that lie wholly within them. Otherwise `why` says what is wrong, as a
// phrase following the file's name ("is ...").
Result parse(const unsigned char* bytes, size_t size, Stream& stream, std::string& why);

// The samples of a parsed stream, interleaved; integers scaled to -1..1
// (full scale negative is -1), floats as stored.
std::vector<double> samples(const unsigned char* bytes, const Stream& stream);

} // namespace AudioDecoder
