// The factory presets as each format's hosts reach them.
#include "tests/harness/ClapPlugin.h"
#include "tests/harness/Vst3Plugin.h"
#include "tests/harness/VstPlugin.h"
#include "shell/FactoryPresets.h"
#include "tests/SlowBuild.h"
#include "tests/host/ModuleRendering.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

namespace
{

template <class Plugin> class PresetFormats : public ::testing::Test
{
};
using Formats = ::testing::Types<VstPlugin, Vst3Plugin, ClapPlugin>;
TYPED_TEST_SUITE(PresetFormats, Formats, FormatNames);

template <class Plugin> void setPreset(Plugin& plugin, int preset)
{
    float v[kNumParameters];
    ASSERT_TRUE(FactoryPresets::values(preset, v));
    for (int32_t p = 0; p <= FactoryPresets::lastPresetParameter; ++p)
        plugin.setParameter(p, v[p]);
}

} // namespace

// A preset set before the first block (as zrv4-render and a host restoring a
// session do it) sounds from its first sample as it does once settled: the
// whole phrase rendered at once equals its render after the same preset was
// set while playing and its controls glided to it in half a second of silence.
TYPED_TEST(PresetFormats, PresetSetBeforeTheFirstBlockSoundsSettledFromItsFirstSample)
{
    constexpr double rate = 44100.0;
    const std::vector<double> x = phrase(rate, GuitarPhrase::render(rate).size());
    const size_t silence = 22050;
    // A slow build plays every third preset through each format, another
    // third through each, so that every preset still plays there once.
    const int stride = slow_build::repeats(1, 3);
    const int first = stride == 1                             ? 0
                      : std::is_same_v<TypeParam, VstPlugin>  ? 0
                      : std::is_same_v<TypeParam, Vst3Plugin> ? 1
                                                              : 2;
    double worstOfAll = 0.0;
    for (int i = first; i < FactoryPresets::count(); i += stride)
    {
        auto atOnce = loadModule<TypeParam>();
        auto settled = loadModule<TypeParam>();
        ASSERT_TRUE(atOnce && settled);
        setPreset(*atOnce, i);
        atOnce->resume();
        settled->resume();
        const std::vector<double> y = run(*atOnce, x, x, {512});
        std::vector<double> lead(512, 0.0);
        run(*settled, lead, lead, {512});
        setPreset(*settled, i);
        lead.assign(silence, 0.0);
        run(*settled, lead, lead, {512});
        const std::vector<double> z = run(*settled, x, x, {512});
        double worst = 0.0, peak = 0.0;
        for (size_t n = 0; n < x.size(); ++n)
        {
            worst = std::max(worst, std::fabs(y[n] - z[n]));
            peak = std::max(peak, std::fabs(y[n]));
        }
        EXPECT_GT(peak, 0.01) << FactoryPresets::name(i);
        EXPECT_LE(worst, 1e-6) << FactoryPresets::name(i) << ": " << 20.0 * std::log10(worst) << " dBFS";
        worstOfAll = std::max(worstOfAll, worst);
    }
    std::printf("largest difference from the settled render: %.1f dBFS\n", 20.0 * std::log10(worstOfAll + 1e-300));
}

// The discovery factory lists every factory preset, inside the module and as
// factory content, for this plug-in; the preset-load extension sets exactly
// the preset's values and leaves the levels and the rest as they were.
TEST(ClapPresets, EveryFactoryPresetIsListedAndLoads)
{
    auto plugin = loadModule<ClapPlugin>();
    ASSERT_NE(plugin, nullptr);
    std::string error;
    const std::vector<ClapPlugin::Preset> presets = plugin->discoverPresets(error);
    ASSERT_EQ(presets.size(), static_cast<size_t>(FactoryPresets::count())) << error;
    plugin->setParameter(kOutputLevel, 0.3f);
    plugin->setParameter(kOversampling, 1.0f);
    for (int i = 0; i < FactoryPresets::count(); ++i)
    {
        const ClapPlugin::Preset& p = presets[static_cast<size_t>(i)];
        EXPECT_EQ(p.name, FactoryPresets::name(i));
        EXPECT_EQ(p.locationKind, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN);
        EXPECT_FALSE(p.hasLocation);
        EXPECT_EQ(p.locationFlags, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
        EXPECT_EQ(p.flags, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
        EXPECT_EQ(p.pluginIds, std::vector<std::string>{"clap:com.tolvane-amps.zrv4"});
    }
    // Loaded in reverse order, so that each one has others' values to replace.
    for (int i = FactoryPresets::count() - 1; i >= 0; --i)
    {
        const int loadsBefore = plugin->presetsLoaded();
        ASSERT_TRUE(plugin->loadPreset(presets[static_cast<size_t>(i)])) << presets[static_cast<size_t>(i)].name;
        EXPECT_EQ(plugin->presetsLoaded(), loadsBefore + 1);
        float v[kNumParameters];
        ASSERT_TRUE(FactoryPresets::values(i, v));
        v[kOutputLevel] = 0.3f;
        v[kOversampling] = 1.0f;
        for (int32_t p = 0; p < kNumParameters; ++p)
            EXPECT_EQ(plugin->getParameter(p), v[p]) << FactoryPresets::name(i) << ", parameter " << p;
    }
    EXPECT_GE(plugin->paramRescans(), FactoryPresets::count());
    ClapPlugin::Preset unknown = presets.front();
    unknown.loadKey = "No Such Preset";
    EXPECT_FALSE(plugin->loadPreset(unknown));
    ClapPlugin::Preset file = presets.front();
    file.locationKind = CLAP_PRESET_DISCOVERY_LOCATION_FILE;
    file.hasLocation = true;
    file.location = "/tmp/Sparkling Clean";
    EXPECT_FALSE(plugin->loadPreset(file));
}

// Each preset file of the build loads through the VST3 host layer into
// exactly the preset's values: its settings, every other parameter at its
// default. A file of another class changes nothing.
TEST(Vst3Presets, EveryPresetFileLoadsIntoThePresetsValues)
{
    for (int i = 0; i < FactoryPresets::count(); ++i)
    {
        const std::string path = std::string(ZRV4_VST3_PRESETS "/") + FactoryPresets::name(i) + ".vstpreset";
        auto plugin = loadModule<Vst3Plugin>();
        ASSERT_NE(plugin, nullptr);
        plugin->setParameter(kOutputLevel, 0.3f);
        std::string error;
        ASSERT_TRUE(plugin->loadPresetFile(path, error)) << error;
        float v[kNumParameters];
        ASSERT_TRUE(FactoryPresets::values(i, v));
        for (int32_t p = 0; p < kNumParameters; ++p)
            EXPECT_EQ(plugin->getParameter(p), v[p]) << FactoryPresets::name(i) << ", parameter " << p;
    }

    std::ifstream in(std::string(ZRV4_VST3_PRESETS "/") + FactoryPresets::name(0) + ".vstpreset",
                     std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 40u);
    bytes[39] = bytes[39] == '0' ? '1' : '0'; // the last digit of the class ID
    char foreign[] = "/tmp/zrv4-foreign-XXXXXX";
    const int fd = mkstemp(foreign);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    auto plugin = loadModule<Vst3Plugin>();
    ASSERT_NE(plugin, nullptr);
    std::string error;
    EXPECT_FALSE(plugin->loadPresetFile(foreign, error));
    EXPECT_EQ(plugin->getParameter(kGainClean), 0.5f);
    unlink(foreign);
}
