// Loading our module in either format through the host layer, and running
// signals through it block by block: shared by the module tests of both
// formats and by the Windows tests. ZRV4_MODULE, ZRV4_VST3_BUNDLE and
// ZRV4_CLAP_MODULE name the builds.
#pragma once

#include "tests/harness/ClapPlugin.h"
#include "tests/harness/Vst3Plugin.h"
#include "tests/harness/VstPlugin.h"
#include "tools/render/GuitarPhrase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

// The names of typed tests over the formats: Vst2, Vst3, Clap.
struct FormatNames
{
    template <class Plugin> static std::string GetName(int)
    {
        if (std::is_same<Plugin, VstPlugin>::value)
            return "Vst2";
        return std::is_same<Plugin, Vst3Plugin>::value ? "Vst3" : "Clap";
    }
};

// The formats this build holds, for typed tests over them.
using BuiltFormats = ::testing::Types<VstPlugin
#if defined(ZRV4_VST3_BUNDLE)
                                      ,
                                      Vst3Plugin
#endif
#if defined(ZRV4_CLAP_MODULE)
                                      ,
                                      ClapPlugin
#endif
                                      >;

// Where each format's build lies; ZRV4_TEST_MODULE and ZRV4_TEST_VST3 name
// other copies (those unpacked from the packages).
template <class Plugin> std::string modulePath();
template <> inline std::string modulePath<VstPlugin>()
{
    const char* other = std::getenv("ZRV4_TEST_MODULE");
    return other != nullptr ? other : ZRV4_MODULE;
}
#if defined(ZRV4_VST3_BUNDLE)
template <> inline std::string modulePath<Vst3Plugin>()
{
    const char* other = std::getenv("ZRV4_TEST_VST3");
    return other != nullptr ? other : ZRV4_VST3_BUNDLE;
}
#endif
#if defined(ZRV4_CLAP_MODULE)
template <> inline std::string modulePath<ClapPlugin>()
{
    const char* other = std::getenv("ZRV4_TEST_CLAP");
    return other != nullptr ? other : ZRV4_CLAP_MODULE;
}
#endif

template <class Plugin = VstPlugin>
std::unique_ptr<Plugin> loadModule(float rate = 44100.0f, int blockSize = 512)
{
    std::string error;
    typename Plugin::HostSettings settings;
    settings.sampleRate = rate;
    settings.blockSize = blockSize;
    auto plugin = Plugin::load(modulePath<Plugin>(), error, settings);
    EXPECT_NE(plugin, nullptr) << error;
    if (plugin)
    {
        plugin->open();
        plugin->setSampleRate(rate);
        plugin->setBlockSize(blockSize);
    }
    return plugin;
}

// Runs left and right through the plug-in in blocks of the given sizes (the
// last one repeated), double or float entry, in place or not; returns the
// outputs one after the other.
template <class Plugin>
std::vector<double> run(Plugin& plugin, std::vector<double> left, std::vector<double> right,
                        const std::vector<int>& blocks, bool useFloat = false, bool inPlace = false)
{
    const size_t frames = left.size();
    std::vector<double> outLeft(frames), outRight(frames);
    std::vector<float> fl(left.begin(), left.end()), fr(right.begin(), right.end());
    std::vector<float> fol(frames), forr(frames);
    size_t done = 0;
    for (size_t b = 0; done < frames || b < blocks.size(); ++b)
    {
        const size_t n = std::min(static_cast<size_t>(blocks[std::min(b, blocks.size() - 1)]), frames - done);
        if (useFloat)
        {
            float* in[2] = {fl.data() + done, fr.data() + done};
            float* out[2] = {fol.data() + done, forr.data() + done};
            EXPECT_TRUE(plugin.process(in, inPlace ? in : out, static_cast<int>(n)));
        }
        else
        {
            double* in[2] = {left.data() + done, right.data() + done};
            double* out[2] = {outLeft.data() + done, outRight.data() + done};
            EXPECT_TRUE(plugin.processDouble(in, inPlace ? in : out, static_cast<int>(n)));
        }
        done += n;
        if (b > blocks.size() + frames)
            break;
    }
    if (useFloat)
    {
        const std::vector<float>& l = inPlace ? fl : fol;
        const std::vector<float>& r = inPlace ? fr : forr;
        outLeft.assign(l.begin(), l.end());
        outRight.assign(r.begin(), r.end());
    }
    else if (inPlace)
    {
        outLeft = left;
        outRight = right;
    }
    outLeft.insert(outLeft.end(), outRight.begin(), outRight.end());
    return outLeft;
}

inline std::vector<double> phrase(double rate, size_t frames, double gain = 1.0)
{
    const std::vector<float> x = GuitarPhrase::render(rate);
    std::vector<double> y(frames);
    for (size_t n = 0; n < frames && n < x.size(); ++n)
        y[n] = gain * x[n];
    return y;
}
