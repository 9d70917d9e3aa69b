// A real host renders through the VST3 bundle: Ardour, headless (its Lua
// session tool on the Dummy backend), loads a factory preset from the VST3
// preset files where it looks for them, records a test signal on one track
// and, on a second track, what ZRV4 on the first makes of it. zrv4-render
// with the same preset, given the recorded input, must give the recorded
// output. Ardour records the
// plug-in's output as it comes, delayed by the latency the plug-in reports,
// and zrv4-render writes it so too: the two line up without a shift.
#include "tests/MissingResource.h"
#include "tests/host/ScannerRun.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace
{

std::vector<float> readMono(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return {};
    std::vector<float> all(static_cast<size_t>(info.frames) * info.channels);
    sf_readf_float(file, all.data(), info.frames);
    sf_close(file);
    std::vector<float> first(static_cast<size_t>(info.frames));
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = all[i * info.channels];
    return first;
}

std::string findFile(const std::string& dir, const std::string& contains)
{
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return {};
    std::string found;
    while (dirent* e = readdir(d))
        if (std::string(e->d_name).find(contains) != std::string::npos)
            found = dir + "/" + e->d_name;
    closedir(d);
    return found;
}

// Takes on two tracks: "take 1" holds the plug-in (the preset Searing Solo,
// loaded as a user does it from Ardour's preset list) and records its input;
// its output feeds "take 2", which records it.
const char* const script = R"lua(
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
backend:set_device_name("Sine Sweep Swell")
local s = create_session(SESSION, "render", 44100)
assert(s, "no session")
local tracks = s:new_audio_track(2, 2, nil, 2, "take", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local amp, after = tracks:front(), tracks:back()
local plugin = ARDOUR.LuaAPI.new_plugin(s, "ZRV4", ARDOUR.PluginType.VST3, "")
assert(not plugin:isnil(), "ZRV4 not found")
assert(amp:add_processor_by_index(plugin, 0, nil, true) == 0)
local insert = plugin:to_insert():plugin(0)
for p in insert:get_info():get_presets(false):iter() do
  print(string.format("preset '%s'", p.label))
end
local preset = insert:preset_by_label("Searing Solo")
assert(preset, "no preset Searing Solo")
assert(insert:load_preset(preset), "Searing Solo did not load")
for i = 0, insert:parameter_count() - 1 do
  local _, _, pd = ARDOUR.LuaAPI.plugin_automation(plugin, i)
  print(string.format("parameter %d '%s' %g..%g default %g%s%s", i, insert:parameter_label(i), pd.lower, pd.upper,
    pd.normal, pd.toggled and " toggle" or "", pd.integer_step and " integer" or ""))
end
amp:output():disconnect_all(nil)
after:input():disconnect_all(nil)
for c = 0, 1 do
  amp:output():audio(c):connect(after:input():audio(c):name())
end
print("latency", plugin:signal_latency())
for _, t in ipairs({amp, after}) do
  t:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
  t:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
end
s:maybe_enable_record(false)
s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
-- Six seconds of the session's time, however long a loaded machine takes.
local waited = 0
while s:transport_sample() < 6 * 44100 and waited < 600 do
  ARDOUR.LuaAPI.usleep(100000)
  waited = waited + 1
end
s:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
-- The capture is written once the transport has stopped, however long that takes.
waited = 0
while s:transport_rolling() and waited < 600 do
  ARDOUR.LuaAPI.usleep(100000)
  waited = waited + 1
end
ARDOUR.LuaAPI.usleep(1500000)
s:save_state("", false, false, false, false, false)
close_session()
)lua";

} // namespace

TEST(ArdourRender, RecordedOutputEqualsZrv4Render)
{
    if (access("/usr/bin/ardour7-lua", X_OK) != 0 ||
        access("/usr/lib/ardour7/ardour-vst3-scanner", X_OK) != 0)
        SKIP_OR_FAIL_WITHOUT("Ardour 7 (Debian package ardour)");
    char dirTemplate[] = "/tmp/zrv4-ardour-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string home = dirTemplate;
    const std::string session = home + "/session";
    // Ardour finds VST3 bundles in ~/.vst3, and loads what its scanner cached;
    // it lists the preset files of ~/.vst3/presets/<vendor>/<plug-in>.
    ASSERT_EQ(
        std::system(("mkdir -p '" + home + "/.vst3/presets/Tolvane Amps' && ln -s '" ZRV4_VST3_BUNDLE "' '" +
                     home + "/.vst3/' && ln -s '" ZRV4_VST3_PRESETS "' '" + home +
                     "/.vst3/presets/Tolvane Amps/ZRV4'")
                        .c_str()),
        0);
    const std::string env = "HOME='" + home + "' XDG_CACHE_HOME='" + home + "/.cache' ";
    using scanner_run::runProgram;
    scanner_run::ProgramRun run =
        runProgram(env + "LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q '" + home +
                   "/.vst3/zrv4.vst3'");
    ASSERT_TRUE(run.succeeded()) << run.output;
    {
        std::ofstream lua(home + "/render.lua");
        lua << "local SESSION = \"" << session << "\"\n" << script;
    }
    run = runProgram(env + "ardour7-lua '" + home + "/render.lua'");
    const std::string output = run.output;
    std::printf("%s", output.c_str());
    ASSERT_TRUE(run.succeeded()) << output;
    const std::regex listed("preset '");
    EXPECT_EQ(
        std::distance(std::sregex_iterator(output.begin(), output.end(), listed), std::sregex_iterator()), 12)
        << "the factory presets in Ardour's list";
    std::smatch latencyMatch;
    ASSERT_TRUE(std::regex_search(output, latencyMatch, std::regex("latency\\s+(\\d+)"))) << output;
    const int latency = std::stoi(latencyMatch[1]);

    const std::string takes = session + "/interchange/session/audiofiles";
    const std::string input = findFile(takes, "take 1-1%L");
    const std::string recorded = findFile(takes, "take 2-1%L");
    ASSERT_FALSE(input.empty() || recorded.empty()) << runProgram("ls -R '" + session + "'").output;
    const std::string rendered = home + "/rendered.wav";
    run = runProgram("'" ZRV4_RENDER "' --quiet --format float --plugin '" ZRV4_VST3_BUNDLE
                     "' --preset 'Searing Solo' '" +
                     input + "' '" + rendered + "'");
    ASSERT_TRUE(run.succeeded()) << run.output;

    const std::vector<float> x = readMono(input), y = readMono(recorded), z = readMono(rendered);
    ASSERT_GT(x.size(), 4 * 44100u + 16384);
    ASSERT_EQ(z.size(), x.size());
    // The plug-in processed the monitored input before the recording began;
    // what that left in its filters has died away after four seconds.
    const size_t settled = 4 * 44100;
    // Ardour's recording of the second track is z moved by the plug-in's delay.
    auto difference = [&](int shift)
    {
        double worst = 0.0;
        for (size_t n = settled; n + 4096 < z.size() && n + shift < y.size(); ++n)
            worst = std::max(worst, std::fabs(static_cast<double>(y[n + shift]) - z[n]));
        return worst;
    };
    auto peakOf = [](const std::vector<float>& v)
    {
        double p = 0.0;
        for (float s : v)
            p = std::max(p, std::fabs(static_cast<double>(s)));
        return p;
    };
    const double peak = peakOf(z);
    std::printf("peaks: input %.3g, recorded %.3g, rendered %.3g\n", peakOf(x), peakOf(y), peak);
    int best = 0;
    double least = difference(0);
    for (int shift = -2048; shift <= 2048; ++shift)
    {
        const double d = difference(shift);
        if (d < least)
        {
            least = d;
            best = shift;
        }
    }
    std::printf("input %zu frames, peak %.3g; latency %d; best alignment %d; largest difference %.3g (%.3g "
                "of peak)\n",
                x.size(), peak, latency, best, difference(best), difference(best) / peak);
    EXPECT_GT(peak, 0.01);
    EXPECT_EQ(best, 0);
    EXPECT_LE(difference(best), 1e-6 * peak);
    EXPECT_EQ(latency, 8) << "the delay of the default 4x oversampler, as the VST 2.4 module reports it";
    std::system(("rm -rf '" + home + "'").c_str());
}
