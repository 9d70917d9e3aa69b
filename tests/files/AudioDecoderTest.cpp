// The WAV and AIFF decoder the Windows reader uses: each encoding gives its
// samples, files libsndfile writes agree with libsndfile's reading, and
// damaged headers are refused without a read outside the bytes given.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <unistd.h>

#include <sndfile.h>

#include "files/AudioDecoder.h"
#include "tests/files/AudioBytes.h"

using namespace audiobytes;

namespace
{

// Parses a copy of exactly the file's bytes (so that ASan sees any read past them).
AudioDecoder::Result parse(const std::string& file, AudioDecoder::Stream& s, std::vector<double>* samples = nullptr)
{
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[file.size() + 1]);
    std::memcpy(bytes.get(), file.data(), file.size());
    std::string why;
    const AudioDecoder::Result r = AudioDecoder::parse(bytes.get(), file.size(), s, why);
    EXPECT_EQ(r == AudioDecoder::Result::ok, why.empty()) << why;
    if (r == AudioDecoder::Result::ok && samples != nullptr)
        *samples = AudioDecoder::samples(bytes.get(), s);
    return r;
}

} // namespace

TEST(AudioDecoder, EachEncodingGivesItsSamples)
{
    const std::vector<double> expect{0.5, -0.25, -1.0, 0.125};
    const std::vector<int64_t> i16{16384, -8192, -32768, 4096}, i24{0x400000, -0x200000, -0x800000, 0x100000},
        i32{0x40000000, -0x20000000, -0x80000000LL, 0x10000000};
    // An odd-sized chunk of another kind before the sound, padded as it should be.
    const std::string comment = chunk("NAME", "abc", true);
    const struct
    {
        const char* what;
        std::string file;
        int channels;
        uint32_t rate;
    } cases[] = {
        {"wav 8", wav(1, 1, 8000, 8, std::string("\xC0\x60\x00\x90", 4)), 1, 8000},
        {"wav 16", wav(1, 2, 44100, 16, ints(i16, 2, false)), 2, 44100},
        {"wav 24", wav(1, 1, 96000, 24, ints(i24, 3, false)), 1, 96000},
        {"wav 32", wav(1, 2, 48000, 32, ints(i32, 4, false)), 2, 48000},
        {"wav float", wav(3, 1, 48000, 32, floats(expect, 4, false)), 1, 48000},
        {"wav double", wav(3, 2, 384000, 64, floats(expect, 8, false)), 2, 384000},
        {"extensible 24", wav(1, 2, 48000, 24, ints(i24, 3, false), true), 2, 48000},
        {"extensible float", wav(3, 1, 22050, 32, floats(expect, 4, false), true), 1, 22050},
        {"aiff 16", aiff(1, 4, 16, 44100, ints(i16, 2, true), nullptr, comment), 1, 44100},
        {"aiff 24", aiff(2, 2, 24, 48000, ints(i24, 3, true)), 2, 48000},
        {"aiff 32", aiff(1, 4, 32, 11025, ints(i32, 4, true)), 1, 11025},
        {"aifc none", aiff(1, 4, 16, 48000, ints(i16, 2, true), "NONE"), 1, 48000},
        {"aifc sowt", aiff(2, 2, 16, 48000, ints(i16, 2, false), "sowt", comment), 2, 48000},
        {"aifc fl32", aiff(1, 4, 32, 96000, floats(expect, 4, true), "fl32"), 1, 96000},
        {"aifc fl64", aiff(1, 4, 64, 192000, floats(expect, 8, true), "fl64"), 1, 192000},
    };
    for (const auto& c : cases)
    {
        AudioDecoder::Stream s;
        std::vector<double> samples;
        ASSERT_EQ(parse(c.file, s, &samples), AudioDecoder::Result::ok) << c.what;
        EXPECT_EQ(s.rate, c.rate) << c.what;
        EXPECT_EQ(s.channels, c.channels) << c.what;
        EXPECT_EQ(s.frames, 4u / c.channels) << c.what;
        EXPECT_EQ(samples, expect) << c.what;
    }
    // A rate that is not whole, as AIFF's extended number can hold: 44100.5.
    std::string odd = aiff(1, 4, 16, 44100, ints(i16, 2, true));
    odd[32] = static_cast<char>(0x80); // the mantissa's bit below the units: +0.5
    AudioDecoder::Stream s;
    ASSERT_EQ(parse(odd, s), AudioDecoder::Result::ok);
    EXPECT_EQ(s.rate, 44100.5);
}

// Files from an independent writer read as libsndfile reads them.
TEST(AudioDecoder, AgreesWithLibsndfileOnItsFiles)
{
    std::vector<double> frames(600);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = std::sin(0.05 * static_cast<double>(i * i % 997)) * 0.9;
    for (int format : {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_PCM_24, SF_FORMAT_WAV | SF_FORMAT_PCM_32,
                       SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_WAVEX | SF_FORMAT_DOUBLE, SF_FORMAT_WAV | SF_FORMAT_PCM_U8,
                       SF_FORMAT_AIFF | SF_FORMAT_PCM_16, SF_FORMAT_AIFF | SF_FORMAT_PCM_24, SF_FORMAT_AIFF | SF_FORMAT_FLOAT,
                       SF_FORMAT_AIFF | SF_FORMAT_DOUBLE})
    {
        const std::string path = testing::TempDir() + "zrv4-decoder-" + std::to_string(getpid());
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = format;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr) << std::hex << format;
        sf_writef_double(f, frames.data(), 300);
        sf_close(f);
        std::vector<double> theirs(600);
        f = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(sf_readf_double(f, theirs.data(), 300), 300);
        sf_close(f);
        std::ifstream in(path, std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::remove(path.c_str());

        AudioDecoder::Stream s;
        std::vector<double> ours;
        ASSERT_EQ(parse(file, s, &ours), AudioDecoder::Result::ok) << std::hex << format;
        EXPECT_EQ(s.rate, 44100.0);
        EXPECT_EQ(s.channels, 2);
        EXPECT_EQ(ours, theirs) << std::hex << format;
    }
}

TEST(AudioDecoder, DamagedOrUnknownFilesAreRefusedWithinTheirBytes)
{
    using R = AudioDecoder::Result;
    const std::string good = wav(1, 2, 48000, 16, ints({1, 2, 3, 4}, 2, false));
    const std::string goodAiff = aiff(2, 2, 16, 48000, ints({1, 2, 3, 4}, 2, true));
    AudioDecoder::Stream s;
    // Every file cut short, down to nothing.
    for (const std::string* file : {&good, &goodAiff})
        for (size_t n = 0; n < file->size(); ++n)
            EXPECT_NE(parse(file->substr(0, n), s), R::ok) << n;

    auto with = [](std::string file, size_t at, const std::string& bytes) { return file.replace(at, bytes.size(), bytes); };
    std::string twoFormats = good + chunk("fmt ", std::string(16, '\0'), false);
    twoFormats = with(twoFormats, 4, number(twoFormats.size() - 8, 4, false));
    const size_t fmt = 20, data = 36 + 8; // the format chunk's body, the data's
    const size_t comm = 20, ssnd = 12 + 8 + 18 + 8; // the common chunk's body, the sound chunk's
    const struct
    {
        const char* what;
        std::string file;
        R result;
    } bad[] = {
        {"text", "these are words, not samples", R::notAudio},
        {"data size past the end", with(good, data - 4, number(0xFFFFFFF0u, 4, false)), R::damaged},
        {"format size past the end", with(good, fmt - 4, number(0xFFFFFFFFu, 4, false)), R::damaged},
        {"format too short", with(good, fmt - 4, number(14, 4, false)), R::damaged},
        {"no channels", with(good, fmt + 2, number(0, 2, false)), R::damaged},
        {"frame size against channels", with(good, fmt + 12, number(2, 2, false)), R::damaged},
        {"odd data size", with(good, data - 4, number(7, 4, false)), R::damaged},
        {"no data chunk", with(good, data - 8, "junk"), R::damaged},
        {"two format chunks", twoFormats, R::damaged},
        {"ADPCM", with(good, fmt, number(2, 2, false)), R::unsupported},
        {"64-bit integer", wav(1, 1, 48000, 64, std::string(16, '\0')), R::unsupported},
        {"extensible of an unknown kind", with(wav(1, 1, 48000, 16, "ab", true), fmt + 30, "x"), R::unsupported},
        {"AIFF frames past the data", with(goodAiff, comm + 2, number(3, 4, true)), R::damaged},
        {"AIFF frame count overflowing", with(with(goodAiff, comm, number(0xFFFF, 2, true)), comm + 2,
                                              number(0xFFFFFFFFu, 4, true)), R::damaged},
        {"AIFF sound offset past the data", with(goodAiff, ssnd, number(0xFFFFFFFFu, 4, true)), R::damaged},
        {"AIFF no channels", with(goodAiff, comm, number(0, 2, true)), R::damaged},
        {"AIFF no sound chunk", with(goodAiff, ssnd - 8, "junk"), R::damaged},
        {"AIFF infinite rate", with(goodAiff, comm + 8, number(0x7FFF, 2, true)), R::damaged},
        {"AIFF 40-bit", with(goodAiff, comm + 6, number(40, 2, true)), R::unsupported},
        {"AIFC compressed", aiff(1, 2, 16, 48000, "abcd", "ima4"), R::unsupported},
    };
    for (const auto& b : bad)
        EXPECT_EQ(parse(b.file, s), b.result) << b.what;
}
