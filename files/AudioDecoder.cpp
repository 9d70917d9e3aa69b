#include "files/AudioDecoder.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace AudioDecoder
{
namespace
{

uint32_t le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
uint32_t le32(const unsigned char* p) { return le16(p) | (static_cast<uint32_t>(le16(p + 2)) << 16); }
uint32_t be16(const unsigned char* p) { return (p[0] << 8) | p[1]; }
uint32_t be32(const unsigned char* p) { return (static_cast<uint32_t>(be16(p)) << 16) | be16(p + 2); }
uint64_t be64(const unsigned char* p) { return (static_cast<uint64_t>(be32(p)) << 32) | be32(p + 4); }

bool is(const unsigned char* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// A chunk identifier as text for a message, unprintable bytes as '?'.
std::string quoted(const unsigned char* id)
{
    std::string s = "'";
    for (int i = 0; i < 4; ++i)
        s += id[i] >= 32 && id[i] < 127 ? static_cast<char>(id[i]) : '?';
    return s + "'";
}

// The 80-bit IEEE 754 extended number AIFF gives its rate in (sign,
// 15-bit exponent biased by 16383, 64-bit mantissa with explicit integer bit).
double extended(const unsigned char* p)
{
    const int exponent = static_cast<int>(be16(p) & 0x7FFF);
    const uint64_t mantissa = be64(p + 2);
    if (exponent == 0x7FFF)
        return NAN;
    const double value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    return (p[0] & 0x80) != 0 ? -value : value;
}

struct Chunk
{
    const unsigned char* id;
    size_t body, size;
};

// Walks the chunks from `pos` to `end`, each padded to an even size (a pad
// byte missing at the very end is tolerated). False when a chunk runs past
// the end or `visit` refuses one.
template <typename Visit>
bool walk(const unsigned char* bytes, size_t pos, size_t end, bool bigEndian, std::string& why, Visit visit)
{
    while (end - pos >= 8)
    {
        const Chunk c{bytes + pos, pos + 8, bigEndian ? be32(bytes + pos + 4) : le32(bytes + pos + 4)};
        if (c.size > end - c.body)
        {
            why = "damaged or cut short: its " + quoted(c.id) + " chunk runs past the end of the file";
            return false;
        }
        if (!visit(c))
            return false;
        pos = c.body + c.size;
        if ((c.size & 1) != 0 && pos < end)
            ++pos;
    }
    return true;
}

// The end of the chunks a RIFF or FORM header of 12 bytes announces, within the bytes.
size_t containerEnd(size_t declared, size_t size)
{
    return declared >= 4 && declared <= size - 8 ? declared + 8 : size;
}

Result parseWave(const unsigned char* b, size_t size, Stream& s, std::string& why)
{
    Chunk fmt{}, data{};
    bool haveFmt = false, haveData = false;
    if (!walk(b, 12, containerEnd(le32(b + 4), size), false, why,
              [&](const Chunk& c)
              {
                  if (is(c.id, "fmt ") || is(c.id, "data"))
                  {
                      bool& have = is(c.id, "fmt ") ? haveFmt : haveData;
                      if (have)
                      {
                          why = "damaged: it holds two " + quoted(c.id) + " chunks";
                          return false;
                      }
                      have = true;
                      (is(c.id, "fmt ") ? fmt : data) = c;
                  }
                  return true;
              }))
        return Result::damaged;
    if (!haveFmt || !haveData)
    {
        why = std::string("damaged: it has no ") + (haveFmt ? "data" : "format") + " chunk";
        return Result::damaged;
    }
    if (fmt.size < 16)
    {
        why = "damaged: its format chunk is too short";
        return Result::damaged;
    }
    const unsigned char* f = b + fmt.body;
    uint32_t tag = le16(f);
    const uint32_t channels = le16(f + 2), blockAlign = le16(f + 12), bits = le16(f + 14);
    if (tag == 0xFFFE)
    {
        // WAVE_FORMAT_EXTENSIBLE: the format is the first two bytes of a
        // GUID whose remaining bytes are fixed.
        static const unsigned char guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        if (fmt.size < 40 || le16(f + 16) < 22 || le16(f + 18) > bits)
        {
            why = "damaged: its extensible format chunk is too short or inconsistent";
            return Result::damaged;
        }
        if (std::memcmp(f + 26, guidTail, sizeof(guidTail)) != 0)
        {
            why = "a WAV file in an encoding that is not read (an unknown sub-format)";
            return Result::unsupported;
        }
        tag = le16(f + 24);
    }
    const bool pcm = tag == 1 && bits >= 1 && bits <= 32;
    const bool ieee = tag == 3 && (bits == 32 || bits == 64);
    if (!pcm && !ieee)
    {
        why = "a WAV file in an encoding that is not read (format " + std::to_string(tag) + ", " +
              std::to_string(bits) + " bits); 8 to 32-bit integer and 32 or 64-bit float are";
        return Result::unsupported;
    }
    if (channels == 0)
    {
        why = "damaged: it has no channels";
        return Result::damaged;
    }
    const uint32_t bytes = (bits + 7) / 8;
    if (blockAlign != channels * bytes || data.size % blockAlign != 0)
    {
        why = "damaged: its frame size does not match its format or data";
        return Result::damaged;
    }
    s.rate = le32(f + 4);
    s.channels = static_cast<int>(channels);
    s.frames = data.size / blockAlign;
    s.offset = data.body;
    s.bytesPerSample = static_cast<int>(bytes);
    s.isFloat = ieee;
    s.bigEndian = false;
    s.unsigned8 = pcm && bytes == 1;
    return Result::ok;
}

Result parseAiff(const unsigned char* b, size_t size, Stream& s, std::string& why)
{
    const bool aifc = is(b + 8, "AIFC");
    Chunk comm{}, ssnd{};
    bool haveComm = false, haveSsnd = false;
    if (!walk(b, 12, containerEnd(be32(b + 4), size), true, why,
              [&](const Chunk& c)
              {
                  if (is(c.id, "COMM") || is(c.id, "SSND"))
                  {
                      bool& have = is(c.id, "COMM") ? haveComm : haveSsnd;
                      if (have)
                      {
                          why = "damaged: it holds two " + quoted(c.id) + " chunks";
                          return false;
                      }
                      have = true;
                      (is(c.id, "COMM") ? comm : ssnd) = c;
                  }
                  return true;
              }))
        return Result::damaged;
    if (!haveComm || comm.size < (aifc ? 22u : 18u))
    {
        why = "damaged: it has no complete common chunk";
        return Result::damaged;
    }
    const unsigned char* c = b + comm.body;
    const uint32_t channels = be16(c), frames = be32(c + 2), bits = be16(c + 6);
    s.rate = extended(c + 8);
    s.bigEndian = true;
    s.isFloat = false;
    uint32_t bytes = (bits + 7) / 8;
    bool known = bits >= 1 && bits <= 32;
    if (aifc)
    {
        const unsigned char* type = c + 18;
        if (is(type, "sowt"))
            s.bigEndian = false;
        else if (is(type, "fl32") || is(type, "FL32") || is(type, "fl64") || is(type, "FL64"))
        {
            s.isFloat = known = true;
            bytes = type[2] == '3' ? 4 : 8;
        }
        else if (!is(type, "NONE") && !is(type, "twos"))
        {
            why = "an AIFF-C file compressed as " + quoted(type) +
                  ", which is not read; uncompressed integer and 32 or 64-bit float are";
            return Result::unsupported;
        }
    }
    if (!known)
    {
        why = "an AIFF file of " + std::to_string(bits) + "-bit samples, which are not read";
        return Result::unsupported;
    }
    if (channels == 0)
    {
        why = "damaged: it has no channels";
        return Result::damaged;
    }
    if (!std::isfinite(s.rate))
    {
        why = "damaged: its sample rate is not a number";
        return Result::damaged;
    }
    s.channels = static_cast<int>(channels);
    s.bytesPerSample = static_cast<int>(bytes);
    s.unsigned8 = false;
    s.frames = frames;
    s.offset = 0;
    if (frames == 0)
        return Result::ok;
    // The sample data starts `offset` bytes into the sound chunk's data, after its two header fields.
    const size_t frameBytes = static_cast<size_t>(channels) * bytes;
    const size_t start = haveSsnd && ssnd.size >= 8 ? be32(b + ssnd.body) : 0;
    if (!haveSsnd || ssnd.size < 8 || start > ssnd.size - 8 || frames > (ssnd.size - 8 - start) / frameBytes)
    {
        why = "damaged or cut short: its sound data is shorter than its header says";
        return Result::damaged;
    }
    s.offset = ssnd.body + 8 + start;
    return Result::ok;
}

} // namespace

Result parse(const unsigned char* bytes, size_t size, Stream& stream, std::string& why)
{
    stream = Stream();
    why.clear();
    Result r = Result::notAudio;
    if (size >= 12 && is(bytes, "RIFF") && is(bytes + 8, "WAVE"))
        r = parseWave(bytes, size, stream, why);
    else if (size >= 12 && is(bytes, "FORM") && (is(bytes + 8, "AIFF") || is(bytes + 8, "AIFC")))
        r = parseAiff(bytes, size, stream, why);
    else
        why = "not an audio file that can be read";
    if (r != Result::ok)
        stream = Stream();
    return r;
}

std::vector<double> samples(const unsigned char* bytes, const Stream& s)
{
    const size_t count = s.frames * static_cast<size_t>(s.channels);
    std::vector<double> out(count);
    const int n = s.bytesPerSample;
    const unsigned char* p = bytes + s.offset;
    for (size_t i = 0; i < count; ++i, p += n)
    {
        uint64_t u = 0;
        for (int k = 0; k < n; ++k)
            u = (u << 8) | p[s.bigEndian ? k : n - 1 - k];
        if (s.isFloat && n == 4)
        {
            const uint32_t u32 = static_cast<uint32_t>(u);
            float v;
            std::memcpy(&v, &u32, sizeof(v));
            out[i] = v;
        }
        else if (s.isFloat)
        {
            double v;
            std::memcpy(&v, &u, sizeof(v));
            out[i] = v;
        }
        else
        {
            if (s.unsigned8)
                u ^= 0x80;
            // Left-justified in 32 bits, then read as two's complement.
            const uint32_t justified = static_cast<uint32_t>(u << (32 - 8 * n));
            int32_t v;
            std::memcpy(&v, &justified, sizeof(v));
            out[i] = v / 2147483648.0;
        }
    }
    return out;
}

} // namespace AudioDecoder
