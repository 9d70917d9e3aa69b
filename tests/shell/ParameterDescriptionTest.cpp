// The parameter description that every format reads: its texts read back as
// the values they show, the README's table says what it says, and the state
// chunk built on it keeps every value or refuses bad data whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>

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

// The README's parameter table: index, name and default of every parameter.
TEST(ParameterDescription, ReadmeTableAgrees)
{
    std::ifstream readme(ZRV4_SOURCE_DIR "/README.md");
    ASSERT_TRUE(readme.good());
    const std::regex row(R"(^\| (\d+) \| ([A-Za-z ]+) \| ([0-9.]+) \| .*\|$)");
    std::string line;
    int rows = 0;
    while (std::getline(readme, line))
    {
        std::smatch m;
        if (!std::regex_match(line, m, row))
            continue;
        const int i = std::stoi(m[1]);
        ASSERT_LT(i, kNumParameters);
        EXPECT_EQ(i, rows) << line;
        EXPECT_EQ(m[2].str(), ParameterTable::info(i).name) << line;
        EXPECT_EQ(std::stof(m[3].str()), ParameterTable::info(i).defaultValue) << line;
        ++rows;
    }
    EXPECT_EQ(rows, kNumParameters);
}

TEST(StateChunk, RoundTripIsExactAndBadChunksChangeNothing)
{
    ZRV4Effect source;
    source.setParameter(kChannel, 0.6f);
    source.setParameter(kGainLead, 0.123456789f);
    source.setParameter(kBrightClean, 1.0f);
    source.setParameter(kPluginMode, 1.0f);
    source.setParameter(kBypass, 1.0f);
    source.setParameter(kOversampling, 0.0f);
    uint8_t chunk[StateChunk::size];
    StateChunk::save(source, chunk);
    EXPECT_EQ(std::memcmp(chunk, "ZRV4\2\0\0\0\35\0\0\0", StateChunk::headerSize), 0);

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
    for (size_t at : {size_t{0}, size_t{4}, size_t{8}, size_t{11}})
    {
        uint8_t bad[StateChunk::size];
        std::memcpy(bad, chunk, sizeof(chunk));
        bad[at] ^= 0x40; // foreign magic, another version, a huge count
        EXPECT_EQ(StateChunk::payloadSize(bad), 0u) << at;
        EXPECT_FALSE(StateChunk::load(target, bad, sizeof(bad))) << at;
    }
    uint8_t withNaN[StateChunk::size];
    std::memcpy(withNaN, chunk, sizeof(chunk));
    const float nan = std::nanf("");
    std::memcpy(withNaN + StateChunk::headerSize + 4 * kMidsLead, &nan, 4);
    EXPECT_FALSE(StateChunk::load(target, withNaN, sizeof(withNaN)));
    EXPECT_FALSE(StateChunk::load(target, nullptr, StateChunk::size));
    EXPECT_TRUE(unchanged());

    ASSERT_TRUE(StateChunk::load(target, chunk, sizeof(chunk)));
    for (int32_t i = 0; i < kNumParameters; ++i)
        EXPECT_EQ(target.getParameter(i), source.getParameter(i)) << i;
    EXPECT_EQ(target.processMode(), ZRV4Effect::passThrough);
    EXPECT_EQ(target.savedPluginMode(), 1.0f);
}

} // namespace
