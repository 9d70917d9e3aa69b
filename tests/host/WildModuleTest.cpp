// Wild sessions (tests/WildSession.h) through each format's module, loaded by
// the host layer: whatever values and samples the host sends, and however
// it restarts the instance, back at the defaults and restarted the instance
// plays as a freshly loaded one.
#include "tests/harness/ClapPlugin.h"
#include "tests/harness/Vst3Plugin.h"
#include "tests/harness/VstPlugin.h"
#include "tests/WildSession.h"
#include "tests/host/ModuleRendering.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <type_traits>

namespace
{

template <class Plugin> struct WildModule
{
    std::unique_ptr<Plugin> plugin;
    // VST 2.4 offers the first 28 parameters only.
    static constexpr int32_t parameters =
        std::is_same<Plugin, VstPlugin>::value ? kNumVstParameters : kNumParameters;

    explicit WildModule(double rate) : plugin(loadModule<Plugin>(static_cast<float>(rate), 1024))
    {
        if (plugin)
            plugin->resume();
    }
    void set(int32_t index, double value, int offset)
    {
        // VST3 carries the host's double at its offset; the others take the
        // value before the block.
        if constexpr (std::is_same<Plugin, Vst3Plugin>::value)
            plugin->setParameterAt(index, value, offset);
        else
            plugin->setParameter(index, static_cast<float>(value));
    }
    void block(double* in0, double* in1, double* out0, double* out1, int frames)
    {
        double* in[2] = {in0, in1};
        double* out[2] = {out0, out1};
        plugin->processDouble(in, out, frames);
    }
    void restart(double rate)
    {
        plugin->suspend();
        plugin->setSampleRate(static_cast<float>(rate));
        plugin->resume();
    }
};

template <class Plugin> class WildFormats : public ::testing::Test
{
};
TYPED_TEST_SUITE(WildFormats, BuiltFormats, FormatNames);

} // namespace

TYPED_TEST(WildFormats, AnyWildSessionEndsAsAFreshInstance)
{
    const int sequences = wild::sequenceCount(6);
    for (int s = 0; s < sequences; ++s)
    {
        const unsigned seed = 2000u + static_cast<unsigned>(s);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const double rate = wild::checkRates[seed % std::size(wild::checkRates)];
        WildModule<TypeParam> played(44100.0), fresh(rate);
        ASSERT_TRUE(played.plugin && fresh.plugin);
        wild::play(played, seed, 40, played.parameters);
        wild::setDefaults(played, played.parameters);
        played.restart(rate);
        EXPECT_LE(wild::relativeDifference(wild::plucks(played, rate), wild::plucks(fresh, rate)), 1e-9);
    }
    std::printf("[ wild     ] %d sequences tried\n", sequences);
}
