// The factory presets as a player meets them: distinct names, only the
// channel controls set, levels within a few dB of each other on the built-in
// guitar phrase, and sounds that differ from each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "shell/FactoryPresets.h"
#include "shell/ZRV4Effect.h"
#include "tools/render/GuitarPhrase.h"

namespace
{

constexpr double rate = 48000.0;

std::vector<float> renderPreset(int preset, const std::vector<float>& input)
{
    ZRV4Effect effect;
    effect.setSampleRate(rate);
    EXPECT_TRUE(FactoryPresets::apply(preset, effect));
    effect.resume();
    std::vector<float> out(input.size()), right(input.size());
    for (size_t at = 0; at < input.size(); at += 256)
    {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(256, input.size() - at));
        effect.process(input.data() + at, input.data() + at, out.data() + at, right.data() + at, n);
    }
    return out;
}

double rmsDb(const std::vector<float>& x)
{
    double sum = 0.0;
    for (float s : x)
        sum += static_cast<double>(s) * s;
    return 10.0 * std::log10(sum / static_cast<double>(x.size()));
}

} // namespace

TEST(FactoryPresets, NamesAreDistinctAndFoundAndOnlyChannelControlsAreSet)
{
    const int n = FactoryPresets::count();
    EXPECT_GE(n, 10);
    EXPECT_LE(n, 15);
    std::set<std::string> names;
    for (int i = 0; i < n; ++i)
    {
        std::string name = FactoryPresets::name(i);
        EXPECT_TRUE(names.insert(name).second) << name;
        std::transform(name.begin(), name.end(), name.begin(), [](char c) { return std::toupper(c); });
        EXPECT_EQ(FactoryPresets::find(name.c_str()), i);

        float v[kNumParameters];
        ASSERT_TRUE(FactoryPresets::values(i, v));
        for (int32_t p = 0; p < kNumParameters; ++p)
            if (!FactoryPresets::isPresetParameter(p))
            {
                EXPECT_EQ(v[p], ParameterTable::info(p).defaultValue) << name << " sets " << p;
            }
        EXPECT_NE(v[kCabinet], 0.0f) << name << " names no cabinet";
        for (int32_t p = 0; p < kNumParameters; ++p)
            EXPECT_EQ(ParameterTable::conform(p, v[p]), v[p]) << name << " parameter " << p;
    }
    EXPECT_EQ(FactoryPresets::name(n), nullptr);
    EXPECT_EQ(FactoryPresets::find("no such preset"), -1);
    EXPECT_EQ(FactoryPresets::find(nullptr), -1);

    // Applying keeps the player's global settings.
    ZRV4Effect effect;
    effect.setParameter(kOutputLevel, 0.3f);
    effect.setParameter(kPluginMode, 1.0f);
    EXPECT_TRUE(FactoryPresets::apply(n - 1, effect));
    EXPECT_FALSE(FactoryPresets::apply(n, effect));
    EXPECT_EQ(effect.getParameter(kOutputLevel), 0.3f);
    EXPECT_EQ(effect.getParameter(kPluginMode), 1.0f);
}

TEST(FactoryPresets, AreLevelMatchedAndSoundDifferent)
{
    const std::vector<float> phrase = GuitarPhrase::render(rate);
    const int n = FactoryPresets::count();
    std::vector<std::vector<float>> outputs;
    std::vector<double> levels;
    for (int i = 0; i < n; ++i)
    {
        outputs.push_back(renderPreset(i, phrase));
        levels.push_back(rmsDb(outputs.back()));
        std::printf("%-22s %6.1f dBFS RMS\n", FactoryPresets::name(i), levels.back());
    }
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(levels[i], median, 3.0) << FactoryPresets::name(i);

    // Level-normalised, any two presets differ by at least a tenth of their
    // signal (-20 dB): no preset is a copy of another at another volume.
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b)
        {
            const double ga = std::pow(10.0, -levels[a] / 20.0), gb = std::pow(10.0, -levels[b] / 20.0);
            double sum = 0.0;
            for (size_t k = 0; k < phrase.size(); ++k)
            {
                const double d = ga * outputs[a][k] - gb * outputs[b][k];
                sum += d * d;
            }
            const double differenceDb = 10.0 * std::log10(sum / static_cast<double>(phrase.size()));
            EXPECT_GT(differenceDb, -20.0) << FactoryPresets::name(a) << " vs " << FactoryPresets::name(b);
        }
}
