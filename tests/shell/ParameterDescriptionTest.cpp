// The parameter description that every format reads: its texts read back as
// the values they show, the user guide's table says what it says, and the state
// chunk built on it keeps every value or refuses bad data whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ZRV4.h"
#include "shell/ParameterTable.h"
#include "shell/StateChunk.h"
#include "shell/ZRV4Effect.h"

namespace
{

std::string shown(int32_t i, float v)
{
    char text[32];
    ParameterTable::formatValue(i, v, text, sizeof(text));
    return text;
}

TEST(ParameterDescription, TextsReadBackAsTheValuesTheyShow)
{
    for (int32_t i = 0; i < kNumParameters; ++i)
    {
        SCOPED_TRACE(ParameterTable::info(i).name);
        const int steps = ParameterTable::stepCount(i);
        float v = -1.0f;
        if (steps > 0)
            for (int s = 0; s <= steps; ++s)
            {
                const float value = static_cast<float>(s) / static_cast<float>(steps);
                ASSERT_TRUE(ParameterTable::parseValue(i, shown(i, value).c_str(), v)) << shown(i, value);
                EXPECT_EQ(v, value) << shown(i, value);
            }
        else
            for (float value = 0.0f; value <= 1.0f; value += 0.0625f)
            {
                ASSERT_TRUE(ParameterTable::parseValue(i, shown(i, value).c_str(), v)) << shown(i, value);
                // One decimal of a knob (0..10) or of a level in dB.
                EXPECT_NEAR(v, value, i == kInputLevel || i == kOutputLevel ? 0.006 * value : 0.0051)
                    << shown(i, value);
            }
        EXPECT_FALSE(ParameterTable::parseValue(i, "loud", v));
        EXPECT_FALSE(ParameterTable::parseValue(i, "", v));
    }
    float v = 0.0f;
    EXPECT_TRUE(ParameterTable::parseValue(kChannel, "lead", v));
    EXPECT_EQ(v, 1.0f);
    EXPECT_TRUE(ParameterTable::parseValue(kOversampling, "8", v));
    EXPECT_EQ(v, 1.0f);
    EXPECT_TRUE(ParameterTable::parseValue(kGainClean, "12", v));
    EXPECT_EQ(v, 1.0f);
    EXPECT_TRUE(ParameterTable::parseValue(kOutputLevel, "-6.0206 dB", v));
    EXPECT_NEAR(v, 0.25f, 1e-6f);
    EXPECT_EQ(shown(kInputLevel, 0.0f), "-inf dB");
    EXPECT_EQ(shown(kInputLevel, 0.5f), "0.0 dB");
    EXPECT_EQ(shown(kGainLead, 0.5f), "5.0");
    EXPECT_EQ(shown(kPluginMode, 0.3f), "Bypass");
    EXPECT_EQ(ParameterTable::findSymbol("presence_lead"), kPresenceLead);
    EXPECT_EQ(ParameterTable::findSymbol("presence"), -1);
}

// A level's text reads back as a value that shows the same text, for every
// level (0 and the smallest values included), and a level just below unity
// shows no minus sign.
TEST(ParameterDescription, LevelTextsAreStable)
{
    EXPECT_EQ(shown(kInputLevel, 0.49999f), "0.0 dB");
    EXPECT_EQ(shown(kOutputLevel, std::nextafter(0.5f, 0.0f)), "0.0 dB");
    std::vector<float> values = {0.0f, std::numeric_limits<float>::denorm_min(), 1e-40f, 1e-38f, 1e-36f,
                                 1.0f};
    // Every 16411th float from 0 to 1: about 65000 values over all magnitudes.
    for (uint32_t bits = 0; bits <= 0x3F800000u; bits += 16411u)
    {
        float v;
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v);
    }
    for (int32_t i : {kInputLevel, kOutputLevel})
        for (float v : values)
        {
            const std::string text = shown(i, v);
            float back = -1.0f;
            ASSERT_TRUE(ParameterTable::parseValue(i, text.c_str(), back)) << text;
            ASSERT_EQ(shown(i, back), text) << v;
            ASSERT_NE(text.compare(0, 4, "-0.0"), 0) << v;
        }
}

// Channel and Oversampling: the text, the plain value and the CLAP step a
// value shows are the setting the engine plays, for values across and beyond
// 0..1 and on each side of every boundary; a value that selects nothing
// leaves the setting in force.
TEST(ParameterDescription, ChoicesShowWhatTheEnginePlays)
{
    std::vector<float> values = {-1.0f, 0.0f, 0.25f, 0.75f, 1.0f, 2.0f};
    for (float edge : {0.0f, 0.25f, 0.75f, 1.0f})
        for (float toward : {-1.0f, 2.0f})
            values.push_back(std::nextafter(edge, toward));
    for (int k = -16; k <= 80; ++k)
        values.push_back(static_cast<float>(k) / 64.0f);

    const char* const channels[] = {"Clean", "Rhythm", "Lead"};
    ZRV4 engine(true);
    ZRV4Effect fx;
    fx.setParameter(kOversampling, 1.0f);
    for (float v : values)
    {
        SCOPED_TRACE(v);
        const unsigned playing = engine.channel();
        engine.setChannel(v);
        const int channel = v < 0.0f ? -1 : v < 0.25f ? 0 : v < 0.75f ? 1 : 2;
        EXPECT_EQ(engine.channel(), channel < 0 ? playing : static_cast<unsigned>(channel + 1));
        EXPECT_STREQ(ParameterTable::label(kChannel, v, OversamplingFactor::x4),
                     channels[std::max(channel, 0)]);
        EXPECT_EQ(ParameterTable::toPlain(kChannel, v), static_cast<float>(std::max(channel, 0)));
        EXPECT_EQ(ParameterTable::stepOf(kChannel, v), std::max(channel, 0));

        const OversamplingFactor before = fx.requestedFactor();
        fx.setParameter(kOversampling, v);
        const unsigned times = v < 0.0f || v > 1.0f ? 0 : v == 0.0f ? 2 : v == 1.0f ? 8 : 4;
        const unsigned shown = times == 0 ? ControlLaws::timesOf(before) : times;
        EXPECT_EQ(ControlLaws::timesOf(fx.requestedFactor()), shown);
        EXPECT_EQ(ParameterTable::label(kOversampling, v, before), std::to_string(shown) + "x");
        EXPECT_EQ(ParameterTable::toPlain(kOversampling, v), static_cast<float>(times == 0 ? 4 : times));
        if (times != 0)
        {
            EXPECT_EQ(ParameterTable::fromPlain(kOversampling, static_cast<float>(times)),
                      ParameterTable::valueOf(fx.requestedFactor()));
        }
        const int step = v <= 0.0f ? 0 : v >= 1.0f ? 2 : 1;
        EXPECT_EQ(ParameterTable::stepOf(kOversampling, v), step);
    }
}

// The cells of a Markdown table row ("| a | b | ... |"), without their
// padding; none for another line.
std::vector<std::string> tableCells(const std::string& line)
{
    std::vector<std::string> cells;
    if (line.size() < 2 || line.front() != '|' || line.back() != '|')
        return cells;
    std::istringstream row(line.substr(1, line.size() - 2));
    for (std::string cell; std::getline(row, cell, '|');)
    {
        const size_t first = cell.find_first_not_of(' '), last = cell.find_last_not_of(' ');
        cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
    }
    return cells;
}

bool consistsOf(const std::string& text, const char* characters)
{
    return !text.empty() && text.find_first_not_of(characters) == std::string::npos;
}

// The user guide's parameter table: index, name and default of every parameter.
TEST(ParameterDescription, UserGuideTableAgrees)
{
    std::ifstream guide(ZRV4_SOURCE_DIR "/docs/user-guide.md");
    ASSERT_TRUE(guide.good());
    const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz ";
    std::string line;
    int rows = 0;
    while (std::getline(guide, line))
    {
        const std::vector<std::string> c = tableCells(line);
        if (c.size() < 4 || !consistsOf(c[0], "0123456789") || !consistsOf(c[1], letters) ||
            !consistsOf(c[2], "0123456789."))
            continue;
        const int i = std::stoi(c[0]);
        ASSERT_LT(i, kNumParameters);
        EXPECT_EQ(i, rows) << line;
        EXPECT_EQ(c[1], ParameterTable::info(i).name) << line;
        EXPECT_EQ(std::stof(c[2]), ParameterTable::info(i).defaultValue) << line;
        ++rows;
    }
    EXPECT_EQ(rows, kNumParameters);
}

TEST(StateChunk, RoundTripIsExactAndBadChunksChangeNothing)
{
    ZRV4Effect source;
    source.setParameter(kChannel, 0.5f);
    source.setParameter(kGainLead, 0.123456789f);
    source.setParameter(kBrightClean, 1.0f);
    source.setParameter(kPluginMode, 1.0f);
    source.setParameter(kBypass, 1.0f);
    source.setParameter(kOversampling, 0.0f);
    const std::vector<uint8_t> saved = StateChunk::save(source);
    ASSERT_EQ(saved.size(), StateChunk::size);
    uint8_t chunk[StateChunk::size];
    std::memcpy(chunk, saved.data(), sizeof(chunk));
    EXPECT_EQ(std::memcmp(chunk, "ZRV4\5\0\0\0\41\0\0\0\0\0\0\0", StateChunk::headerSize), 0);

    ZRV4Effect target;
    target.setParameter(kVolumeClean, 0.9f);
    auto unchanged = [&]
    {
        for (int32_t i = 0; i < kNumParameters; ++i)
            if (target.getParameter(i) != (i == kVolumeClean ? 0.9f : ParameterTable::info(i).defaultValue))
                return false;
        return target.processMode() == ZRV4Effect::mono;
    };
    for (size_t length = 0; length < StateChunk::size; ++length)
        EXPECT_FALSE(StateChunk::load(target, chunk, length)) << length;
    uint8_t longer[StateChunk::size + 1] = {};
    std::memcpy(longer, chunk, sizeof(chunk));
    EXPECT_FALSE(StateChunk::load(target, longer, sizeof(longer)));
    for (size_t at : {size_t{0}, size_t{4}, size_t{8}, size_t{11}, size_t{15}})
    {
        uint8_t bad[StateChunk::size];
        std::memcpy(bad, chunk, sizeof(chunk));
        bad[at] ^= 0x40; // foreign magic, another version, a huge count or response
        EXPECT_NE(StateChunk::chunkSize(bad), sizeof(bad)) << at;
        EXPECT_FALSE(StateChunk::load(target, bad, sizeof(bad))) << at;
    }
    uint8_t withNaN[StateChunk::size];
    std::memcpy(withNaN, chunk, sizeof(chunk));
    const float nan = std::nanf("");
    std::memcpy(withNaN + StateChunk::headerSize + 4 * kMidsLead, &nan, 4);
    EXPECT_FALSE(StateChunk::load(target, withNaN, sizeof(withNaN)));
    // Values outside 0..1, or between a stepped parameter's steps, are none
    // that a format holds: refused as a NaN is.
    const struct
    {
        int32_t index;
        float value;
    } foreign[] = {{kChannel, -1.0f},       {kChannel, 0.6f},    {kOversampling, 1e30f},
                   {kOversampling, 0.25f},  {kPluginMode, 0.5f}, {kBypass, 2.0f},
                   {kPanelView, 0.7f},      {kBrightLead, 0.3f}, {kGainLead, 1.0001f},
                   {kOutputLevel, -0.0001f}};
    for (const auto& f : foreign)
    {
        uint8_t bad[StateChunk::size];
        std::memcpy(bad, chunk, sizeof(chunk));
        std::memcpy(bad + StateChunk::headerSize + 4 * f.index, &f.value, 4);
        EXPECT_FALSE(StateChunk::load(target, bad, sizeof(bad))) << f.index << " at " << f.value;
    }
    EXPECT_FALSE(StateChunk::load(target, nullptr, StateChunk::size));
    EXPECT_TRUE(unchanged());

    ASSERT_TRUE(StateChunk::load(target, chunk, sizeof(chunk)));
    for (int32_t i = 0; i < kNumParameters; ++i)
        EXPECT_EQ(target.getParameter(i), source.getParameter(i)) << i;
    EXPECT_EQ(target.processMode(), ZRV4Effect::passThrough);
    EXPECT_EQ(target.savedPluginMode(), 1.0f);
}

// Chunks saved before the gate (version 3, 30 values) and before the input
// calibration (version 4, 32 values) keep a session's sound: they load every
// value they hold and leave the later parameters at their defaults (gate and
// calibration Off), also in an effect where those were on.
TEST(StateChunk, EarlierChunksLoadWithTheLaterParametersOff)
{
    ZRV4Effect source;
    source.setParameter(kChannel, 1.0f);
    source.setParameter(kGainLead, 0.8f);
    source.setParameter(kCabinetLock, 1.0f);
    const struct
    {
        uint32_t version, count;
    } earlier[] = {{StateChunk::version3, StateChunk::version3MostCount},
                   {StateChunk::version4, StateChunk::version4Count}};
    for (const auto& e : earlier)
    {
        SCOPED_TRACE(e.version);
        if (e.version == StateChunk::version4)
            source.setParameter(kGate, 0.25f);
        std::vector<uint8_t> chunk = StateChunk::save(source);
        chunk.resize(StateChunk::headerSize + 4 * e.count);
        chunk[4] = static_cast<uint8_t>(e.version);
        chunk[8] = static_cast<uint8_t>(e.count);

        ZRV4Effect target;
        target.setParameter(kGate, 0.5f);
        target.setParameter(kGateRelease, 0.9f);
        target.setParameter(kInputCalibration, 1.0f);
        ASSERT_TRUE(StateChunk::load(target, chunk.data(), chunk.size()));
        for (int32_t i = 0; i < kNumParameters; ++i)
            EXPECT_EQ(target.getParameter(i), source.getParameter(i)) << i;
        EXPECT_EQ(target.getParameter(kInputCalibration), 0.0f);
        // An earlier chunk that claims the later values is none that was written.
        chunk.resize(StateChunk::size);
        chunk[8] = static_cast<uint8_t>(kNumParameters);
        EXPECT_FALSE(StateChunk::load(target, chunk.data(), chunk.size()));
    }
}

} // namespace
