// The VST3 bundle through the host layer: it must sound exactly as the VST
// 2.4 module does, apply changes at their sample offsets, keep its state
// exactly and refuse broken state, and describe its parameters as the
// parameter table does.
#include "cabinet/CabinetModels.h"
#include "vst3/Vst3Object.h"
#include "shell/ParameterTable.h"
#include "shell/StateChunk.h"
#include "tests/host/UserImpulseState.h"
#include "shell/ZRV4Effect.h"
#include "tests/host/ModuleRendering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

namespace
{

using Vst3 = Vst3Plugin;

std::vector<double> quieter(const std::vector<double>& x, double gain)
{
    std::vector<double> y(x);
    for (double& v : y)
        v *= gain;
    return y;
}

// A value for every parameter that differs from its default and is one the
// effect keeps as it is (a step of a stepped parameter).
float unusualValue(int32_t index)
{
    switch (index)
    {
    case kChannel:
        return 0.5f;
    case kPluginMode:
    case kPanelView:
        return 1.0f;
    case kBypass:
        return 0.0f; // on, the renders compared below would be the input
    case kOversampling:
        return 0.0f;
    case kCabinet:
        return 3.0f / static_cast<float>(ParameterTable::userCabinet()); // the third cabinet
    case kGate:
        return 0.4f;
    case kGateRelease:
        return 0.8f;
    case kInputCalibration:
        return 29.0f / static_cast<float>(ParameterTable::stepCount(kInputCalibration)); // +4 dBu
    default:
        return ParameterTable::isSwitch(index) ? 1.0f - ParameterTable::info(index).defaultValue
                                               : 0.1f + 0.03f * static_cast<float>(index);
    }
}

void setAll(Vst3& plugin)
{
    for (int32_t i = 0; i < kNumParameters; ++i)
        plugin.setParameter(i, unusualValue(i));
}

} // namespace

TEST(Vst3Module, RendersEqualTheVst2ModuleInEveryChannelFactorModeAndPrecision)
{
    const std::vector<double> left = phrase(44100.0, 1024), right = phrase(44100.0, 1024, -0.5);
    // Held for the whole test, so that each module is loaded (and its engine
    // prototype built) once.
    auto keepVst2 = loadModule<VstPlugin>();
    auto keepVst3 = loadModule<Vst3>();
    for (float channel : {0.0f, 0.5f, 1.0f})
        for (float factor : {0.0f, 0.5f, 1.0f})
            for (float mode : {0.0f, 1.0f})
                for (bool useFloat : {false, true})
                {
                    auto vst2 = loadModule<VstPlugin>(44100.0f, 256);
                    auto vst3 = loadModule<Vst3>(44100.0f, 256);
                    ASSERT_TRUE(vst2 && vst3);
                    for (int index : {static_cast<int>(kChannel), static_cast<int>(kOversampling),
                                      static_cast<int>(kPluginMode)})
                    {
                        const float v = index == kChannel ? channel : index == kOversampling ? factor : mode;
                        vst2->setParameter(index, v);
                        vst3->setParameter(index, v);
                    }
                    vst2->resume();
                    vst3->resume();
                    const std::vector<double> expected = run(*vst2, left, right, {256}, useFloat);
                    EXPECT_GT(std::fabs(expected[300]), 0.0);
                    EXPECT_EQ(run(*vst3, left, right, {256}, useFloat), expected)
                        << "channel " << channel << ", oversampling " << factor << ", mode " << mode
                        << (useFloat ? ", float" : ", double");
                }
}

// A block with changes inside it sounds as the VST 2.4 module does when its
// host splits the block at the same samples.
TEST(Vst3Module, ChangesApplyAtTheirSampleOffsets)
{
    const std::vector<double> left = phrase(48000.0, 2048), right = quieter(left, -0.7);
    struct Change
    {
        int index;
        float value;
        int offset;
    };
    const Change changes[] = {{kChannel, 1.0f, 100},      {kGainLead, 0.8f, 100},
                              {kOversampling, 1.0f, 333}, {kPluginMode, 1.0f, 700},
                              {kVolumeLead, 0.3f, 1000},  {kBypass, 1.0f, 1500},
                              {kBypass, 0.0f, 1501},      {kOversampling, 0.0f, 1800}};

    auto vst2 = loadModule<VstPlugin>(48000.0f, 2048);
    auto vst3 = loadModule<Vst3>(48000.0f, 2048);
    ASSERT_TRUE(vst2 && vst3);
    vst2->resume();
    vst3->resume();
    std::vector<double> expected(left.size() * 2);
    int position = 0;
    for (size_t c = 0; c <= std::size(changes); ++c)
    {
        const int end = c < std::size(changes) ? changes[c].offset : static_cast<int>(left.size());
        std::vector<double> l(left.begin() + position, left.begin() + end);
        std::vector<double> r(right.begin() + position, right.begin() + end);
        const std::vector<double> part = run(*vst2, l, r, {end - position});
        std::copy(part.begin(), part.begin() + (end - position), expected.begin() + position);
        std::copy(part.begin() + (end - position), part.end(), expected.begin() + left.size() + position);
        position = end;
        if (c < std::size(changes))
        {
            vst2->setParameter(changes[c].index, changes[c].value);
            vst3->setParameterAt(changes[c].index, changes[c].value, changes[c].offset);
        }
    }
    EXPECT_EQ(run(*vst3, left, right, {2048}), expected);
}

// A guitar is one channel: a mono input feeds both sides, into a stereo or a
// mono output, also when the host processes in place.
TEST(Vst3Module, MonoInputIntoStereoOrMonoOutput)
{
    const std::vector<double> input = phrase(44100.0, 4096);
    auto reference = loadModule<VstPlugin>(44100.0f, 512);
    ASSERT_TRUE(reference);
    reference->setParameter(kPluginMode, 1.0f);
    reference->setParameter(kChannel, 1.0f);
    reference->resume();
    const std::vector<double> expected = run(*reference, input, input, {512});

    for (vst3::SpeakerArrangement output : {vst3::kArrStereo, vst3::kArrMono})
    {
        auto plugin = loadModule<Vst3>(44100.0f, 512);
        ASSERT_TRUE(plugin);
        ASSERT_TRUE(plugin->setBusArrangement(vst3::kArrMono, output));
        EXPECT_EQ(plugin->numInputs(), 1);
        EXPECT_EQ(plugin->numOutputs(), output == vst3::kArrMono ? 1 : 2);
        plugin->setParameter(kPluginMode, 1.0f);
        plugin->setParameter(kChannel, 1.0f);
        std::vector<double> io = input, right(input.size());
        for (size_t done = 0; done < io.size(); done += 512)
        {
            double* in[2] = {io.data() + done, nullptr};
            double* out[2] = {io.data() + done, right.data() + done};
            ASSERT_TRUE(plugin->processDouble(in, out, 512));
        }
        EXPECT_TRUE(std::equal(io.begin(), io.end(), expected.begin()));
        if (output == vst3::kArrStereo)
        {
            EXPECT_TRUE(std::equal(right.begin(), right.end(), expected.begin() + input.size()));
        }
    }
    auto plugin = loadModule<Vst3>();
    ASSERT_TRUE(plugin);
    EXPECT_FALSE(plugin->setBusArrangement(vst3::kArrStereo, vst3::kArrMono));
    EXPECT_FALSE(plugin->setBusArrangement(vst3::kSpeakerL, vst3::kArrStereo));
}

TEST(Vst3Module, StateRoundTripIsExact)
{
    auto source = loadModule<Vst3>();
    ASSERT_TRUE(source);
    setAll(*source);
    source->resume();
    const std::vector<double> silence(64);
    run(*source, silence, silence, {64}); // the values reach the processor
    const std::vector<uint8_t> state = source->saveState();
    ASSERT_EQ(state.size(), StateChunk::size);
    EXPECT_EQ(std::memcmp(state.data(), "ZRV4\5\0\0\0\41\0\0\0\0\0\0\0", 16), 0);

    auto restored = loadModule<Vst3>();
    auto direct = loadModule<Vst3>();
    ASSERT_TRUE(restored && direct);
    ASSERT_TRUE(restored->loadState(state));
    EXPECT_EQ(restored->saveState(), state);
    for (int32_t i = 0; i < kNumParameters; ++i)
        EXPECT_EQ(restored->getParameter(i), unusualValue(i)) << i;
    setAll(*direct);
    EXPECT_EQ(restored->latencySamples(), direct->latencySamples());
    const std::vector<double> x = phrase(44100.0, 4096);
    EXPECT_EQ(run(*restored, x, quieter(x, 0.5), {256}), run(*direct, x, quieter(x, 0.5), {256}));
}

// A host saves a project before its next block, or while it does not
// process an effect it switched off: the state holds the controller's
// changes that no block has brought to the processor.
TEST(Vst3Module, StateHoldsChangesNoBlockHasTaken)
{
    auto plugin = loadModule<Vst3>();
    auto restored = loadModule<Vst3>();
    ASSERT_TRUE(plugin && restored);
    plugin->setParameter(kGainLead, 0.8f);
    plugin->setParameter(kOversampling, 1.0f);
    ASSERT_TRUE(restored->loadState(plugin->saveState()));
    EXPECT_EQ(restored->getParameter(kGainLead), 0.8f);
    EXPECT_EQ(restored->getParameter(kOversampling), 1.0f);
    EXPECT_EQ(restored->latencySamples(), plugin->latencySamples());
}

// Truncated at every length, foreign, of a future version, with a huge count
// or a value that is no number: refused, and nothing changed.
TEST(Vst3Module, BrokenStateIsRefusedAndChangesNothing)
{
    auto other = loadModule<Vst3>();
    ASSERT_TRUE(other);
    setAll(*other);
    other->resume();
    const std::vector<double> silence(64);
    run(*other, silence, silence, {64});
    const std::vector<uint8_t> good = other->saveState();
    ASSERT_EQ(good.size(), StateChunk::size);

    auto plugin = loadModule<Vst3>();
    ASSERT_TRUE(plugin);
    const std::vector<uint8_t> before = plugin->saveState();
    const int latency = plugin->latencySamples();
    auto unchanged = [&](const char* what, size_t n)
    {
        EXPECT_EQ(plugin->saveState(), before) << what << " " << n;
        EXPECT_EQ(plugin->latencySamples(), latency) << what << " " << n;
        for (int32_t i = 0; i < kNumParameters; ++i)
            ASSERT_EQ(plugin->getParameter(i), ParameterTable::info(i).defaultValue) << what << " " << n;
    };
    for (size_t n = 0; n < good.size(); ++n)
    {
        EXPECT_FALSE(plugin->loadState(std::vector<uint8_t>(good.begin(), good.begin() + n))) << n;
        unchanged("truncated to", n);
    }
    auto altered = [&](size_t at, std::vector<uint8_t> bytes)
    {
        std::vector<uint8_t> broken = good;
        std::copy(bytes.begin(), bytes.end(), broken.begin() + at);
        return broken;
    };
    std::vector<uint8_t> twice = good, appended = good;
    twice.insert(twice.end(), good.begin(), good.end());
    appended.resize(good.size() + (1u << 20), 0x5A);
    float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<uint8_t> nanBytes(4);
    std::memcpy(nanBytes.data(), &nan, 4);
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"wrong magic", altered(0, {'Z', 'R', 'V', '5'})},
        {"future version", altered(4, {StateChunk::version + 1, 0, 0, 0})},
        {"huge count", altered(8, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"one value more", altered(8, {kNumParameters + 1, 0, 0, 0})},
        {"NaN value", altered(StateChunk::headerSize + 4 * kGainLead, nanBytes)},
        {"garbage", std::vector<uint8_t>(4096, 0xA5)},
        {"the state twice", twice},
        {"a megabyte appended", appended},
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(plugin->loadState(c.bytes)) << c.what;
        unchanged(c.what, c.bytes.size());
    }
    // A value no format holds: out of range, between two steps; the state
    // would otherwise show one value and play another.
    const struct
    {
        int32_t index;
        float value;
    } values[] = {{kChannel, -1.0f},      {kChannel, 2.0f},      {kChannel, 0.3f},    {kOversampling, 1e30f},
                  {kOversampling, -1.0f}, {kOversampling, 0.1f}, {kPluginMode, 2.0f}, {kPluginMode, 0.5f},
                  {kBypass, 1e30f},       {kBypass, 0.5f},       {kGainLead, 1.5f},   {kInputLevel, -0.25f}};
    for (const auto& v : values)
    {
        std::vector<uint8_t> bytes(4);
        std::memcpy(bytes.data(), &v.value, 4);
        EXPECT_FALSE(plugin->loadState(altered(StateChunk::headerSize + 4 * v.index, bytes)))
            << v.index << " at " << v.value;
        unchanged("value", v.index);
    }
    EXPECT_TRUE(plugin->loadState(good)); // the same object takes a good one
    // Streams that take or give a few bytes at a time.
    EXPECT_EQ(plugin->saveState(7), good);
    EXPECT_TRUE(plugin->loadState(good, 5));
}

TEST(Vst3Module, ParametersAgreeWithTheDescription)
{
    auto plugin = loadModule<Vst3>();
    ASSERT_TRUE(plugin);
    ASSERT_EQ(plugin->numParams(), kNumParameters);
    int bypassFlags = 0;
    for (int32_t i = 0; i < kNumParameters; ++i)
    {
        const Vst3Plugin::Parameter p = plugin->parameter(i);
        const ::ParameterInfo& info = ParameterTable::info(i);
        EXPECT_EQ(p.id, static_cast<uint32_t>(i)); // the VST 2.4 index
        EXPECT_EQ(p.title, info.name);
        EXPECT_EQ(p.shortTitle, info.shortLabel);
        EXPECT_EQ(p.defaultValue, info.defaultValue) << i;
        EXPECT_EQ(plugin->getParameter(i), info.defaultValue) << i;
        const int steps = info.kind == ParameterKind::continuous ? 0
                          : info.kind == ParameterKind::channel || info.kind == ParameterKind::oversampling
                              ? 2
                          : info.kind == ParameterKind::cabinet ? ParameterTable::userCabinet()
                          : info.kind == ParameterKind::calibration ? ControlLaws::calibrationSteps
                                                                    : 1;
        EXPECT_EQ(p.stepCount, steps) << i;
        EXPECT_EQ((p.flags & vst3::ParameterInfo::kCanAutomate) != 0, info.automatable) << i;
        bypassFlags += (p.flags & vst3::ParameterInfo::kIsBypass) != 0 ? 1 + i : 0;
        EXPECT_EQ(p.units, i == kInputLevel || i == kOutputLevel || i == kGate ? "dB"
                           : i == kInputCalibration                          ? "dBu"
                           : i == kGateRelease                               ? "ms"
                                                                             : "")
            << i;
        // Every step's text reads back as that step.
        for (int s = 0; s <= steps && steps > 0; ++s)
        {
            double back = -1.0;
            EXPECT_TRUE(plugin->parameterValue(p.id, plugin->parameterText(p.id, double(s) / steps), back))
                << i;
            // The core holds values as float: six cabinet choices are not all
            // exact in binary.
            EXPECT_EQ(static_cast<float>(back), static_cast<float>(double(s) / steps)) << i;
        }
    }
    EXPECT_EQ(bypassFlags, 1 + kBypass) << "Bypass, and only Bypass, carries the host's bypass flag";
    EXPECT_EQ(plugin->parameterText(kChannel, 0.5), "Rhythm");
    EXPECT_EQ(plugin->parameterText(kPluginMode, 1.0), "Stereo");
    EXPECT_EQ(plugin->parameterText(kOversampling, 1.0), "8x");
    EXPECT_EQ(plugin->parameterText(kGainLead, 0.75), "7.5");
    // Texts leave the unit to the host, which shows it beside them.
    EXPECT_EQ(plugin->parameterText(kInputLevel, 0.25), "-6.0");
    EXPECT_EQ(plugin->parameterText(kGate, 0.6), "-54.0");
    EXPECT_EQ(plugin->parameterText(kGateRelease, 0.5), "100");
    double v = 0.0;
    EXPECT_TRUE(plugin->parameterValue(kOutputLevel, "-6.0206", v));
    EXPECT_NEAR(v, 0.25, 1e-6);
    EXPECT_FALSE(plugin->parameterValue(kGainLead, "loud", v));
    EXPECT_EQ(plugin->parameterText(kNumParameters, 0.5), "");
}

// A stepped parameter of n steps takes the step VST3's own rule gives,
// min(n, floor(v (n + 1))), whether the processor or the controller gets the
// value, and shows that step's text: 10,000 values across 0..1, and each
// bound between two steps with the value just below it.
TEST(Vst3Module, SteppedValuesFollowTheVst3Rule)
{
    auto plugin = loadModule<Vst3>(44100.0f, 16);
    ASSERT_TRUE(plugin);
    plugin->resume();
    float in[16] = {}, out[2][16];
    float* inputs[2] = {in, in};
    float* outputs[2] = {out[0], out[1]};
    for (int32_t i = 0; i < kNumParameters; ++i)
    {
        const int n = plugin->parameter(i).stepCount;
        if (n == 0)
            continue;
        std::vector<std::string> texts;
        for (int s = 0; s <= n; ++s)
            texts.push_back(plugin->parameterText(static_cast<uint32_t>(i), double(s) / n));
        std::vector<double> values;
        for (int k = 0; k < 10000; ++k)
            values.push_back(k / 9999.0);
        for (int s = 1; s <= n; ++s)
            values.insert(values.end(), {double(s) / (n + 1), std::nextafter(double(s) / (n + 1), 0.0)});
        int disagreements = 0;
        for (double v : values)
        {
            const int step = std::min(n, static_cast<int>(std::floor(v * (n + 1))));
            const float taken = static_cast<float>(step) / static_cast<float>(n);
            plugin->setParameterAt(i, v, 0); // the controller now, the processor with the block
            const float controlled = plugin->getParameter(i);
            ASSERT_TRUE(plugin->process(inputs, outputs, 1));
            const float processed = plugin->getParameter(i);
            const bool agree = controlled == taken && processed == taken &&
                               plugin->toPlain(static_cast<uint32_t>(i), v) == step &&
                               plugin->parameterText(static_cast<uint32_t>(i), v) == texts[static_cast<size_t>(step)];
            if (!agree && ++disagreements <= 3)
                ADD_FAILURE() << ParameterTable::info(i).name << " at " << v << ": step " << step << ", took "
                              << processed << ", shows " << plugin->parameterText(static_cast<uint32_t>(i), v);
        }
        EXPECT_EQ(disagreements, 0) << ParameterTable::info(i).name;
    }
}

// The factor's delay reaches the host by a restart from the controller side,
// once per change, and equals the VST 2.4 module's initial delay.
TEST(Vst3Module, LatencyChangeIsAnnouncedOnce)
{
    auto vst2 = loadModule<VstPlugin>();
    auto plugin = loadModule<Vst3>();
    ASSERT_TRUE(vst2 && plugin);
    EXPECT_EQ(plugin->latencySamples(), vst2->initialDelay());
    EXPECT_GT(plugin->latencySamples(), 0);
    for (float factor : {1.0f, 1.0f, 0.0f, 0.5f})
    {
        plugin->clearRecords();
        const int before = plugin->latencySamples();
        plugin->setParameter(kOversampling, factor);
        vst2->setParameter(kOversampling, factor);
        EXPECT_EQ(plugin->latencySamples(), vst2->initialDelay()) << factor;
        const std::vector<int32_t> restarts = plugin->restarts();
        const std::vector<int32_t> expected = plugin->latencySamples() == before
                                                  ? std::vector<int32_t>{}
                                                  : std::vector<int32_t>{vst3::kLatencyChanged};
        EXPECT_EQ(restarts, expected) << factor;
    }
}

TEST(Vst3Module, BundleAnnouncesTheEffect)
{
    auto plugin = loadModule<Vst3>();
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->name(), "ZRV4");
    EXPECT_EQ(plugin->vendor(), "Tolvane Amps");
    EXPECT_EQ(plugin->category(), "Audio Module Class");
    EXPECT_EQ(plugin->subCategories(), "Fx|Distortion");
    EXPECT_EQ(plugin->version(), ZRV4_VERSION);
    EXPECT_EQ(plugin->classId(), "33DAABEBB40421B47C61A4CE48D1DF9B");
    EXPECT_EQ(plugin->numInputs(), 2);
    EXPECT_EQ(plugin->numOutputs(), 2);

    std::ifstream in(std::string(ZRV4_VST3_BUNDLE) + "/Contents/Resources/moduleinfo.json");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\"CID\": \"33DAABEBB40421B47C61A4CE48D1DF9B\""), std::string::npos);
    EXPECT_NE(text.str().find(std::string("\"Version\": \"") + ZRV4_VERSION + "\""), std::string::npos);

    // The module exports the factory and the module entry points, nothing else.
    FILE* pipe = popen(("nm -D --defined-only '" + plugin->path() + "' 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string exports;
    char line[512];
    while (fgets(line, sizeof line, pipe))
        exports += std::string(line).substr(std::string(line).find_last_of(' ') + 1);
    pclose(pipe);
    EXPECT_EQ(exports, "GetPluginFactory\nModuleEntry\nModuleExit\n");
}

// The delay follows every way a factor reaches the processor: automation the
// controller never saw (the host hands the processor's change back to the
// controller, or, if it does not, the next activation shows it), and a state
// loaded after the controller announced another factor.
TEST(Vst3Module, LatencyFollowsTheFactorTheProcessorTakes)
{
    const std::vector<double> silence(64);
    auto plugin = loadModule<Vst3>(48000.0f, 64);
    ASSERT_TRUE(plugin);
    plugin->resume();
    const std::vector<int32_t> once = {vst3::kLatencyChanged};
    for (float factor : {1.0f, 0.0f, 0.5f})
    {
        plugin->clearRecords();
        plugin->automate(kOversampling, factor, 10);
        run(*plugin, silence, silence, {64});
        EXPECT_EQ(plugin->latencySamples(),
                  ZRV4Effect::latencyFor(factor == 1.0f   ? OversamplingFactor::x8
                                         : factor == 0.0f ? OversamplingFactor::x2
                                                          : OversamplingFactor::x4));
        EXPECT_EQ(plugin->restarts(), once) << factor;
        EXPECT_EQ(plugin->getParameter(kOversampling), factor);
    }

    plugin->passProcessorChanges(false);
    plugin->clearRecords();
    plugin->automate(kOversampling, 1.0f, 0);
    run(*plugin, silence, silence, {64});
    plugin->suspend();
    EXPECT_EQ(plugin->latencySamples(), ZRV4Effect::latencyFor(OversamplingFactor::x8));
    EXPECT_EQ(plugin->restarts(), once);
    plugin->resume();
    EXPECT_EQ(plugin->restarts(), once);

    // The controller announces 2x; a state with 4x follows before any block.
    auto source = loadModule<Vst3>();
    ASSERT_TRUE(source);
    const std::vector<uint8_t> at4x = source->saveState();
    plugin->setParameter(kOversampling, 0.0f);
    EXPECT_EQ(plugin->latencySamples(), ZRV4Effect::latencyFor(OversamplingFactor::x2));
    plugin->clearRecords();
    ASSERT_TRUE(plugin->loadState(at4x));
    EXPECT_EQ(plugin->latencySamples(), ZRV4Effect::latencyFor(OversamplingFactor::x4));
    EXPECT_EQ(plugin->restarts(), once);
}

// The tail told to the host counts the delay, the circuit's decay (seconds)
// and the response of the cabinet in use, from the block that takes it; and
// after a few seconds of silence the output comes to exact zeros, flagged.
TEST(Vst3Module, TailCountsTheDecayAndTheCabinet)
{
    const std::vector<double> silence(64);
    auto plugin = loadModule<Vst3>(48000.0f, 64);
    ASSERT_TRUE(plugin);
    plugin->resume();
    run(*plugin, silence, silence, {64});
    const int off = plugin->tailSamples();
    EXPECT_GE(off, plugin->latencySamples() + 2 * 48000);
    plugin->automate(kCabinet, 1.0f / static_cast<float>(ParameterTable::userCabinet()), 0);
    run(*plugin, silence, silence, {64});
    const int on = plugin->tailSamples();
    EXPECT_GT(on - off, 480); // a response longer than 10 ms
    EXPECT_LT(on - off, 48000);
    const std::vector<double> x = phrase(48000.0, 48000);
    run(*plugin, x, x, {512});
    for (int b = 0; b * 512 < 6 * 48000; ++b)
        run(*plugin, std::vector<double>(512), std::vector<double>(512), {512});
    EXPECT_EQ(plugin->lastSilenceFlags(), 3u);
}

// An output channel is flagged silent only when all of it is exactly zero:
// not during the bypass fade, nor while the delayed input plays out after a
// loud block; and it is flagged where it is.
TEST(Vst3Module, SilenceFlagsAreTrue)
{
    constexpr int block = 256;
    auto plugin = loadModule<Vst3>(48000.0f, block);
    ASSERT_TRUE(plugin);
    plugin->resume();
    const std::vector<double> x = phrase(48000.0, block * 24);
    int flagged = 0;
    for (int b = 0; b < 24; ++b)
    {
        if (b == 4)
            plugin->setParameterAt(kBypass, 1.0, 100); // the fade runs into the silence
        const bool quiet = (b >= 5 && b < 12) || b >= 14;
        std::vector<double> left(block, 0.0), right(block, 0.0);
        if (!quiet)
            for (int i = 0; i < block; ++i)
                left[i] = right[i] = x[static_cast<size_t>(b * block + i)];
        const std::vector<double> y = run(*plugin, left, right, {block});
        const uint64_t flags = plugin->lastSilenceFlags();
        for (int c = 0; c < 2; ++c)
        {
            const bool zero = std::all_of(y.begin() + c * block, y.begin() + (c + 1) * block,
                                          [](double v) { return v == 0.0; });
            EXPECT_EQ((flags >> c & 1) != 0, zero) << "block " << b << " channel " << c;
            flagged += zero;
        }
    }
    EXPECT_GT(flagged, 0);
}

// Rates the engines are not made for are refused, and the rate in use stays.
TEST(Vst3Module, SetupRefusesRatesOutsideTheEnginesRange)
{
    auto plugin = loadModule<Vst3>(48000.0f, 256);
    auto reference = loadModule<Vst3>(48000.0f, 256);
    ASSERT_TRUE(plugin && reference);
    for (double rate : {1.0, 10.0, 100.0, 1000.0, 4000.0, 7999.0, 384001.0, 1e9, -48000.0})
    {
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample64, 256, rate};
        EXPECT_EQ(plugin->processor()->setupProcessing(setup), vst3::kResultFalse) << rate;
    }
    for (double rate : {8000.0, 384000.0, 48000.0})
    {
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample64, 256, rate};
        EXPECT_EQ(plugin->processor()->setupProcessing(setup), vst3::kResultOk) << rate;
    }
    plugin->setSampleRate(1000.0f); // refused at the next set-up
    plugin->resume();
    reference->resume();
    const std::vector<double> x = phrase(48000.0, 2048);
    EXPECT_EQ(run(*plugin, x, x, {256}), run(*reference, x, x, {256}));
}

// A state with the player's response, and no file behind it, restores in a
// second instance: the same state back and the same output bits.
TEST(Vst3Module, StateCarriesTheUserImpulse)
{
    const std::vector<uint8_t> state = userImpulseState();
    const std::vector<double> x = phrase(48000.0, 24000);
    std::vector<double> outputs[3];
    std::vector<uint8_t> saved = state;
    for (int i = 0; i < 3; ++i)
    {
        auto plugin = loadModule<Vst3>(48000.0f);
        ASSERT_TRUE(plugin);
        if (i < 2)
        {
            ASSERT_TRUE(plugin->loadState(saved, 1000));
        }
        plugin->resume();
        outputs[i] = run(*plugin, x, x, {256});
        if (i < 2)
        {
            EXPECT_EQ(plugin->saveState(), state) << i;
        }
        saved = plugin->saveState();
    }
    EXPECT_EQ(outputs[1], outputs[0]);
    EXPECT_NE(outputs[2], outputs[0]); // the response is heard
}

namespace
{

struct Probe final
    : vst3::Object<Probe, vst3::Bases<vst3::FUnknown>, vst3::ITimerHandler, vst3::IEventHandler>
{
    explicit Probe(bool& deleted) : deleted(deleted) {}
    ~Probe() { deleted = true; }
    void ZRV4_VST3_CALL onTimer() override {}
    void ZRV4_VST3_CALL onFDIsSet(int) override {}
    bool& deleted;
};

} // namespace

// The COM plumbing of the module's objects: each listed identifier answers
// with its own interface (a base one through the first deriving from it),
// any other with none, and the last reference deletes the object.
TEST(Vst3Object, AnswersItsInterfacesAndDeletesWithTheLastReference)
{
    bool deleted = false;
    Probe* probe = new Probe(deleted);
    void* found = nullptr;
    ASSERT_EQ(probe->queryInterface(vst3::IEventHandler::iid.bytes, &found), vst3::kResultOk);
    EXPECT_EQ(found, static_cast<vst3::IEventHandler*>(probe));
    ASSERT_EQ(probe->queryInterface(vst3::FUnknown::iid.bytes, &found), vst3::kResultOk);
    EXPECT_EQ(found, static_cast<vst3::ITimerHandler*>(probe));
    EXPECT_EQ(probe->queryInterface(vst3::IPlugView::iid.bytes, &found), vst3::kNoInterface);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(probe->queryInterface(vst3::FUnknown::iid.bytes, nullptr), vst3::kInvalidArgument);
    // One reference from its creation and one from each answer.
    EXPECT_EQ(probe->release(), 2u);
    EXPECT_EQ(probe->release(), 1u);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(probe->release(), 0u);
    EXPECT_TRUE(deleted);
}
