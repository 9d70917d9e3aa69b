// The CLAP module through the host layer, against the VST 2.4 module of the
// same build: renders equal bit for bit, parameter events land at their
// frames, state survives a round trip and bad streams are refused, and the
// parameter list is the parameter table's.
#include "cabinet/CabinetModels.h"
#include "tests/harness/ClapPlugin.h"
#include "tests/harness/VstPlugin.h"
#include "shell/ParameterTable.h"
#include "tools/render/GuitarPhrase.h"
#include "tests/host/UserImpulseState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 44100.0;
constexpr uint32_t block = 256;

std::unique_ptr<ClapPlugin> loadClap()
{
    std::string error;
    auto plugin = ClapPlugin::load(ZRV4_CLAP_MODULE, error);
    EXPECT_NE(plugin, nullptr) << error;
    return plugin;
}

std::unique_ptr<VstPlugin> loadVst()
{
    std::string error;
    auto plugin = VstPlugin::load(ZRV4_MODULE, error);
    EXPECT_NE(plugin, nullptr) << error;
    if (plugin)
    {
        plugin->open();
        plugin->setSampleRate(static_cast<float>(rate));
        plugin->setBlockSize(static_cast<int>(block));
    }
    return plugin;
}

// Both outputs, one after the other, of the phrase (left) and a quieter,
// turned copy (right), run in blocks of the given size; splits are extra
// block boundaries at which the changes are made.
struct Change
{
    uint32_t at;
    int index;
    float value; // normalised
};

template <typename T, typename Plugin>
std::vector<T> render(Plugin& plugin, size_t frames, const std::vector<Change>& changes = {})
{
    const std::vector<float> x = GuitarPhrase::render(rate);
    std::vector<T> left(frames), right(frames), outLeft(frames), outRight(frames);
    for (size_t n = 0; n < frames; ++n)
    {
        left[n] = static_cast<T>(x[n]);
        right[n] = static_cast<T>(-0.5 * x[n]);
    }
    size_t done = 0;
    size_t next = 0;
    while (done < frames)
    {
        size_t end = std::min(done + block - done % block, frames);
        while (next < changes.size() && changes[next].at <= done)
        {
            plugin.setParameter(changes[next].index, changes[next].value);
            ++next;
        }
        if (next < changes.size() && changes[next].at < end)
            end = changes[next].at;
        T* in[2] = {left.data() + done, right.data() + done};
        T* out[2] = {outLeft.data() + done, outRight.data() + done};
        if constexpr (sizeof(T) == sizeof(float))
            EXPECT_TRUE(plugin.process(in, out, static_cast<int>(end - done)));
        else
            EXPECT_TRUE(plugin.processDouble(in, out, static_cast<int>(end - done)));
        done = end;
    }
    outLeft.insert(outLeft.end(), outRight.begin(), outRight.end());
    return outLeft;
}

} // namespace

TEST(ClapModule, DescribesItself)
{
    auto plugin = loadClap();
    ASSERT_NE(plugin, nullptr);
    const clap_plugin_descriptor* d = plugin->descriptor();
    EXPECT_STREQ(d->id, "com.tolvane-amps.zrv4");
    EXPECT_STREQ(d->name, "ZRV4");
    EXPECT_STREQ(d->vendor, "Tolvane Amps");
    EXPECT_STREQ(d->version, ZRV4_VERSION);
    std::vector<std::string> features;
    for (const char* const* f = d->features; *f != nullptr; ++f)
        features.push_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "distortion", "mono", "stereo"}));
    EXPECT_EQ(plugin->numInputs(), 2);
    EXPECT_EQ(plugin->numOutputs(), 2);
    for (const char* ext :
         {CLAP_EXT_PARAMS, CLAP_EXT_AUDIO_PORTS, CLAP_EXT_AUDIO_PORTS_CONFIG, CLAP_EXT_LATENCY,
          CLAP_EXT_STATE, CLAP_EXT_GUI, CLAP_EXT_TIMER_SUPPORT, CLAP_EXT_RENDER})
        EXPECT_NE(plugin->extension(ext), nullptr) << ext;
    EXPECT_EQ(plugin->extension("clap.no-such-thing"), nullptr);
}

// Every parameter as the table describes it: IDs are the VST indices, stepped
// parameters count their choices, the host sees the table's texts.
TEST(ClapModule, ParameterListAgreesWithTheTable)
{
    auto plugin = loadClap();
    ASSERT_NE(plugin, nullptr);
    ASSERT_EQ(plugin->paramCount(), static_cast<uint32_t>(kNumParameters));
    // Steps: Channel and Oversampling 3 choices, switches and modes 2, the
    // Cabinet Off and the cabinets, the input calibration Off and its levels.
    const std::vector<int> stepped = {0, 2, 7, 10, 11, 17, 22, 23, 24, 27, 28, 29, 32};
    for (int i = 0; i < kNumParameters; ++i)
    {
        clap_param_info info{};
        ASSERT_TRUE(plugin->paramInfo(static_cast<uint32_t>(i), info));
        const ParameterInfo& entry = ParameterTable::info(i);
        EXPECT_EQ(info.id, static_cast<clap_id>(i));
        EXPECT_STREQ(info.name, entry.name);
        const bool isStepped = std::find(stepped.begin(), stepped.end(), i) != stepped.end();
        EXPECT_EQ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, isStepped) << i;
        EXPECT_EQ((info.flags & CLAP_PARAM_IS_BYPASS) != 0, i == kBypass) << i;
        // Named choices, the switches aside.
        const bool isEnum =
            i == kChannel || i == kPluginMode || i == kPanelView || i == kOversampling || i == kCabinet;
        EXPECT_EQ((info.flags & CLAP_PARAM_IS_ENUM) != 0, isEnum) << i;
        EXPECT_EQ((info.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0, i != kPanelView && i != kCabinetLock && i != kInputCalibration)
            << i;
        EXPECT_EQ(info.min_value, 0.0);
        EXPECT_EQ(info.max_value, i == kChannel || i == kOversampling ? 2.0
                                  : i == kCabinet                     ? static_cast<double>(ParameterTable::userCabinet())
                                  : i == kInputCalibration ? static_cast<double>(ParameterTable::stepCount(i))
                                                           : 1.0)
            << i;
        // The default, in the host's units, is the table's normalised default.
        EXPECT_EQ(info.default_value / info.max_value, entry.defaultValue) << i;
        EXPECT_EQ(plugin->paramValue(info.id), info.default_value) << i;
    }
    clap_param_info none{};
    EXPECT_FALSE(plugin->paramInfo(kNumParameters, none));

    EXPECT_EQ(plugin->valueText(kChannel, 2.0), "Lead");
    EXPECT_EQ(plugin->valueText(kOversampling, 0.0), "2x");
    EXPECT_EQ(plugin->valueText(kPluginMode, 1.0), "Stereo");
    EXPECT_EQ(plugin->valueText(kBypass, 1.0), "ON");
    EXPECT_EQ(plugin->valueText(kBrightLead, 0.0), "Off");
    EXPECT_EQ(plugin->valueText(kGainLead, 0.5), "5.0");
    EXPECT_EQ(plugin->valueText(kInputLevel, 0.5), "0.0 dB");
    EXPECT_EQ(plugin->valueText(kOutputLevel, 1.0), "6.0 dB");
    EXPECT_EQ(plugin->valueText(kCabinet, 0.0), "Off");
    EXPECT_EQ(plugin->valueText(kCabinet, 3.0), "4x12 Closed Back");
    double v = -1.0;
    EXPECT_TRUE(plugin->textValue(kChannel, "rhythm", v));
    EXPECT_EQ(v, 1.0);
    EXPECT_TRUE(plugin->textValue(kOversampling, "8x", v));
    EXPECT_EQ(v, 2.0);
    EXPECT_TRUE(plugin->textValue(kGainLead, "7.5", v));
    EXPECT_EQ(v, 0.75);
    EXPECT_TRUE(plugin->textValue(kInputLevel, "0 dB", v));
    EXPECT_EQ(v, 0.5);
    EXPECT_TRUE(plugin->textValue(kCabinet, "2x12 open back", v));
    EXPECT_EQ(v, 2.0);
    EXPECT_FALSE(plugin->textValue(kChannel, "Crunch", v));
    EXPECT_FALSE(plugin->textValue(kGainLead, "loud", v));
    EXPECT_EQ(plugin->valueText(kNumParameters, 0.0), "");
    EXPECT_FALSE(plugin->textValue(kNumParameters, "5.0", v));
    // Every text the plug-in writes reads back as a value with that text.
    for (int i = 0; i < kNumParameters; ++i)
    {
        clap_param_info info{};
        ASSERT_TRUE(plugin->paramInfo(static_cast<uint32_t>(i), info));
        for (double x = 0.0; x <= info.max_value; x += (info.flags & CLAP_PARAM_IS_STEPPED) ? 1.0 : 0.125)
        {
            const std::string text = plugin->valueText(info.id, x);
            double back = -1.0;
            EXPECT_TRUE(plugin->textValue(info.id, text, back)) << i << " " << text;
            EXPECT_EQ(plugin->valueText(info.id, back), text) << i;
        }
    }
}

// A stepped parameter takes its host value as CLAP does, by a cast to an
// integer (held to 0..max): the same step whether it comes as an event or
// is shown as text, for 10,000 values across and beyond the range.
TEST(ClapModule, SteppedValuesAreTruncatedAlike)
{
    auto plugin = loadClap();
    ASSERT_NE(plugin, nullptr);
    for (uint32_t i = 0; i < plugin->paramCount(); ++i)
    {
        clap_param_info info{};
        ASSERT_TRUE(plugin->paramInfo(i, info));
        if ((info.flags & CLAP_PARAM_IS_STEPPED) == 0)
            continue;
        const int n = static_cast<int>(info.max_value);
        std::vector<std::string> texts;
        for (int s = 0; s <= n; ++s)
            texts.push_back(plugin->valueText(info.id, s));
        int disagreements = 0;
        for (int k = 0; k < 10000; ++k)
        {
            const double x = -0.5 + k * (n + 1.0) / 9999.0;
            const int step = x <= 0.0 ? 0 : std::min(n, static_cast<int>(x));
            plugin->flush({{0, info.id, x}});
            const bool agree = plugin->paramValue(info.id) == step &&
                               plugin->valueText(info.id, x) == texts[static_cast<size_t>(step)];
            if (!agree && ++disagreements <= 3)
                ADD_FAILURE() << info.name << " at " << x << ": step " << step << ", holds "
                              << plugin->paramValue(info.id) << ", shows " << plugin->valueText(info.id, x);
        }
        EXPECT_EQ(disagreements, 0) << info.name;
    }
}

// The same settings through both formats give the same samples, in every
// channel, factor and mode, in single and double precision.
TEST(ClapModule, RendersEqualTheVstRendersBitForBit)
{
    constexpr size_t frames = 2205;
    // Instances that keep both modules loaded, so that each new one copies
    // the settled engine instead of building it again.
    auto keepVst = loadVst();
    auto keepClap = loadClap();
    for (float channel : {0.0f, 0.5f, 1.0f})
        for (float factor : {0.0f, 0.5f, 1.0f})
            for (float mode : {0.0f, 1.0f})
                for (bool single : {true, false})
                {
                    auto vst = loadVst();
                    auto clap = loadClap();
                    ASSERT_TRUE(vst && clap);
                    vst->setParameter(kChannel, channel);
                    vst->setParameter(kOversampling, factor);
                    vst->setParameter(kPluginMode, mode);
                    clap->setParameter(kChannel, channel);
                    clap->setParameter(kOversampling, factor);
                    clap->setParameter(kPluginMode, mode);
                    vst->resume();
                    clap->resume();
                    const std::string what = "channel " + std::to_string(channel) + " factor " +
                                             std::to_string(factor) + " mode " + std::to_string(mode) +
                                             (single ? " float" : " double");
                    if (single)
                        EXPECT_EQ(render<float>(*clap, frames), render<float>(*vst, frames)) << what;
                    else
                        EXPECT_EQ(render<double>(*clap, frames), render<double>(*vst, frames)) << what;
                }
}

// Parameter events inside a block act from their frame on: one CLAP block
// with events equals a VST render split at the same frames.
TEST(ClapModule, EventsAtOffsetsEqualAVstRenderSplitThere)
{
    constexpr size_t frames = 2048;
    const std::vector<Change> changes = {{37, kGainLead, 0.8f},    {37, kChannel, 1.0f},
                                         {300, kPluginMode, 1.0f}, {301, kBypass, 1.0f},
                                         {555, kBypass, 0.0f},     {900, kTrebleLead, 0.1f},
                                         {1500, kChannel, 0.5f},   {2047, kOutputLevel, 0.2f}};
    auto vst = loadVst();
    ASSERT_NE(vst, nullptr);
    vst->resume();
    const std::vector<float> expected = render<float>(*vst, frames, changes);

    auto clap = loadClap();
    ASSERT_NE(clap, nullptr);
    ASSERT_TRUE(clap->activate(rate, frames));
    const std::vector<float> x = GuitarPhrase::render(rate);
    std::vector<float> left(x.begin(), x.begin() + frames), right(frames), outLeft(frames), outRight(frames);
    for (size_t n = 0; n < frames; ++n)
        right[n] = -0.5f * x[n];
    std::vector<ClapPlugin::Event> events;
    for (const Change& c : changes)
        events.push_back({c.at, static_cast<clap_id>(c.index),
                          c.index == kChannel ? 2.0 * c.value : static_cast<double>(c.value)});
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {outLeft.data(), outRight.data()};
    ASSERT_TRUE(clap->process(in, 2, out, frames, events));
    outLeft.insert(outLeft.end(), outRight.begin(), outRight.end());
    EXPECT_EQ(outLeft, expected);
    EXPECT_EQ(clap->paramValue(kChannel), 1.0);
    EXPECT_EQ(clap->paramValue(kTrebleLead), 0.1f);
}

// Latency is that of the factor in force; a factor change while active asks
// the host for a restart (once), and the new delay comes with reactivation.
TEST(ClapModule, FactorChangeWhileActiveAsksForARestart)
{
    auto clap = loadClap();
    ASSERT_NE(clap, nullptr);
    EXPECT_EQ(clap->latency(), 8u);
    clap->flush({{0, kOversampling, 0.0}});
    EXPECT_EQ(clap->latency(), 6u) << "inactive: what activation will give";
    ASSERT_TRUE(clap->activate(rate, block));
    EXPECT_EQ(clap->latencyChanges(), 1);
    EXPECT_EQ(clap->restartRequests(), 0);
    std::vector<float> l(block), r(block);
    float* io[2] = {l.data(), r.data()};
    ASSERT_TRUE(clap->process(io, 2, io, block, {{10, kOversampling, 2.0}}));
    ASSERT_TRUE(clap->process(io, 2, io, block, {{10, kOversampling, 1.0}, {20, kOversampling, 2.0}}));
    EXPECT_EQ(clap->restartRequests(), 1);
    EXPECT_EQ(clap->latency(), 6u) << "active: the delay reported at activation";
    clap->deactivate();
    ASSERT_TRUE(clap->activate(rate, block));
    EXPECT_EQ(clap->latency(), 10u);
    EXPECT_EQ(clap->latencyChanges(), 2);
    // Back to the delay in force: no restart wanted.
    ASSERT_TRUE(clap->process(io, 2, io, block, {{0, kOversampling, 1.0}, {1, kOversampling, 2.0}}));
    EXPECT_EQ(clap->restartRequests(), 1);
    // A state with another factor asks for a restart too.
    auto other = loadClap();
    ASSERT_NE(other, nullptr);
    other->flush({{0, kOversampling, 0.0}});
    std::vector<uint8_t> at2x;
    ASSERT_TRUE(other->saveState(at2x));
    ASSERT_TRUE(clap->loadState(at2x));
    EXPECT_EQ(clap->restartRequests(), 2);
    clap->deactivate();
    ASSERT_TRUE(clap->activate(rate, block));
    EXPECT_EQ(clap->latency(), 6u);
}

TEST(ClapModule, StateRoundTripsAndBadStreamsChangeNothing)
{
    auto source = loadClap();
    ASSERT_NE(source, nullptr);
    source->flush({{0, kChannel, 2.0},
                   {0, kGainLead, 0.123},
                   {0, kPluginMode, 1.0},
                   {0, kBypass, 1.0},
                   {0, kPanelView, 1.0},
                   {0, kOversampling, 0.0},
                   {0, kInputLevel, 0.9},
                   {0, kInputCalibration, 29.0}}); // +4 dBu
    std::vector<uint8_t> state;
    ASSERT_TRUE(source->saveState(state));
    ASSERT_EQ(state.size(), 16u + 4u * kNumParameters);
    EXPECT_EQ(std::memcmp(state.data(), "ZRV4", 4), 0);

    auto target = loadClap();
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->loadState(state, 5)); // a stream that gives 5 bytes at a time
    for (clap_id i = 0; i < static_cast<clap_id>(kNumParameters); ++i)
        EXPECT_EQ(target->paramValue(i), source->paramValue(i)) << i;
    EXPECT_EQ(target->paramValue(kInputCalibration), 29.0);

    auto fresh = loadClap();
    ASSERT_NE(fresh, nullptr);
    std::vector<std::vector<uint8_t>> bad = {
        {}, {state.begin(), state.begin() + 12}, {state.begin(), state.end() - 1}};
    std::vector<uint8_t> longer = state;
    longer.push_back(0);
    bad.push_back(longer);
    for (size_t at : {0u, 4u, 8u, 12u})
    {
        std::vector<uint8_t> b = state;
        b[at] ^= 0x40; // magic, version, count, response length
        bad.push_back(b);
    }
    // A value no format holds: NaN, out of range, between two steps.
    const struct
    {
        int index;
        float value;
    } values[] = {{5, NAN},         {kOversampling, 1e30f}, {kOversampling, -1.0f}, {kChannel, 2.0f},
                  {kChannel, 0.3f}, {kPluginMode, 0.5f},    {kBypass, -1.0f},       {kGainLead, 1.5f},
                  {kInputCalibration, 0.5f / ControlLaws::calibrationSteps}};
    for (const auto& v : values)
    {
        std::vector<uint8_t> b = state;
        std::memcpy(b.data() + 16 + 4 * v.index, &v.value, 4);
        bad.push_back(b);
    }
    for (size_t k = 0; k < bad.size(); ++k)
    {
        EXPECT_FALSE(fresh->loadState(bad[k])) << "stream " << k;
        for (clap_id i = 0; i < static_cast<clap_id>(kNumParameters); ++i)
        {
            clap_param_info info{};
            ASSERT_TRUE(fresh->paramInfo(i, info));
            ASSERT_EQ(fresh->paramValue(i), info.default_value) << "stream " << k << " parameter " << i;
        }
    }
}

// A host that asks for a mono input gets the first input on both sides.
TEST(ClapModule, MonoInputConfigurationFeedsBothSides)
{
    auto clap = loadClap();
    ASSERT_NE(clap, nullptr);
    const auto* configs =
        static_cast<const clap_plugin_audio_ports_config*>(clap->extension(CLAP_EXT_AUDIO_PORTS_CONFIG));
    ASSERT_EQ(configs->count(clap->plugin()), 2u);
    clap_audio_ports_config config{};
    ASSERT_TRUE(configs->get(clap->plugin(), 1, &config));
    EXPECT_EQ(config.main_input_channel_count, 1u);
    ASSERT_TRUE(configs->select(clap->plugin(), config.id));
    EXPECT_EQ(clap->numInputs(), 1);
    clap->flush({{0, kPluginMode, 1.0}});
    ASSERT_TRUE(clap->activate(rate, block));
    EXPECT_FALSE(configs->select(clap->plugin(), 0)) << "ports change only while inactive";

    auto vst = loadVst();
    ASSERT_NE(vst, nullptr);
    vst->setParameter(kPluginMode, 1.0f);
    vst->resume();
    const std::vector<float> x = GuitarPhrase::render(rate);
    std::vector<float> in(x.begin(), x.begin() + block), copy = in, l(block), r(block), vl(block), vr(block);
    float* monoIn[1] = {in.data()};
    float* out[2] = {l.data(), r.data()};
    ASSERT_TRUE(clap->process(monoIn, 1, out, block));
    float* vin[2] = {in.data(), copy.data()};
    float* vout[2] = {vl.data(), vr.data()};
    ASSERT_TRUE(vst->process(vin, vout, static_cast<int>(block)));
    EXPECT_EQ(l, vl);
    EXPECT_EQ(r, vr);
    EXPECT_EQ(l, r);

    // A list that lacks a channel is passed over, not written through.
    float* holed[2] = {l.data(), nullptr};
    std::fill(l.begin(), l.end(), 7.0f);
    ASSERT_TRUE(clap->process(monoIn, 1, holed, block));
    EXPECT_EQ(l, std::vector<float>(block, 7.0f));
}

// The output is marked constant only where a channel is exactly zero: not
// while the bypass fade or the delayed input plays, and where it is.
TEST(ClapModule, ConstantMaskOnlyForSilentChannels)
{
    auto plugin = loadClap();
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->activate(rate, block));
    const std::vector<float> x = GuitarPhrase::render(rate);
    int marked = 0;
    for (uint32_t b = 0; b < 24; ++b)
    {
        std::vector<ClapPlugin::Event> events;
        if (b == 4)
            events.push_back({100, kBypass, 1.0}); // the fade runs into the silence
        const bool quiet = (b >= 5 && b < 12) || b >= 14;
        std::vector<float> left(block, 0.0f), right(block, 0.0f), out0(block), out1(block);
        for (uint32_t i = 0; i < block && !quiet; ++i)
            left[i] = right[i] = x[b * block + i];
        float* in[2] = {left.data(), right.data()};
        float* out[2] = {out0.data(), out1.data()};
        ASSERT_TRUE(plugin->process(in, 2, out, block, events));
        for (int c = 0; c < 2; ++c)
        {
            const std::vector<float>& y = c == 0 ? out0 : out1;
            const bool zero = std::all_of(y.begin(), y.end(), [](float v) { return v == 0.0f; });
            EXPECT_EQ((plugin->lastConstantMask() >> c & 1) != 0, zero) << "block " << b << " channel " << c;
            marked += zero;
        }
    }
    EXPECT_GT(marked, 0);
}

// Silence after the phrase, in Lead with a cabinet: the host is told it may
// stop calling only once the output is exact silence that lasts (constant),
// and told so on every block of silence from then; the input wakes it.
TEST(ClapModule, SleepsOnlyOnLastingSilence)
{
    auto plugin = loadClap();
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->activate(rate, block));
    const std::vector<float> x = GuitarPhrase::render(rate);
    const uint32_t blocks = static_cast<uint32_t>(6.0 * rate) / block;
    int32_t slept = -1;
    for (uint32_t b = 0; b <= blocks; ++b)
    {
        std::vector<ClapPlugin::Event> events;
        if (b == 0)
            events = {{0, kChannel, 2.0}, {0, kCabinet, 1.0}};
        std::vector<float> left(block, 0.0f), out0(block), out1(block);
        for (uint32_t i = 0; i < block && (b < 40 || b == blocks); ++i)
            left[i] = x[b % 40 * block + i];
        float* in[2] = {left.data(), left.data()};
        float* out[2] = {out0.data(), out1.data()};
        ASSERT_TRUE(plugin->process(in, 2, out, block, events));
        const bool sleeps = plugin->lastStatus() == CLAP_PROCESS_SLEEP;
        // Not while playing, nor in the first 2 s of silence, nor when the
        // input returns; once asleep, on every block of silence after.
        const bool early = b < 40 + static_cast<uint32_t>(2.0 * rate) / block || b == blocks;
        ASSERT_FALSE(early && sleeps) << "block " << b;
        ASSERT_FALSE(!early && slept >= 0 && !sleeps) << "block " << b;
        if (sleeps && slept < 0)
            slept = static_cast<int32_t>(b);
        ASSERT_TRUE(!sleeps || plugin->lastConstantMask() == 3u) << "block " << b;
    }
    EXPECT_GE(slept, 0);
}

// A state with the player's response, and no file behind it, restores in a
// second instance: the same state back and the same output bits.
TEST(ClapModule, StateCarriesTheUserImpulse)
{
    const std::vector<uint8_t> state = userImpulseState();
    std::vector<double> outputs[2];
    std::vector<uint8_t> saved = state;
    for (int i = 0; i < 2; ++i)
    {
        auto plugin = loadClap();
        ASSERT_TRUE(plugin);
        ASSERT_TRUE(plugin->loadState(saved, 1000));
        ASSERT_TRUE(plugin->activate(rate, 512));
        outputs[i] = render<double>(*plugin, 24000);
        ASSERT_TRUE(plugin->saveState(saved));
        EXPECT_EQ(saved, state) << i;
    }
    EXPECT_EQ(outputs[1], outputs[0]);
}
