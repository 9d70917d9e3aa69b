// Speed of built modules as a host loads them, through their entry points:
// Lead at 4x oversampling, mono and stereo, float blocks of 256 frames of the
// demo phrase at 44.1 kHz, as times real time (best of 3 runs of 10 s of
// audio). Each MODULE is a VST 2.4 module, a CLAP module (PATH.clap) or a
// VST3 bundle (PATH.vst3); with
// several, their runs alternate and each is also given as a cost relative to
// the first. Built for Linux and for Windows, so that scripts/bench-windows
// can compare zrv4.so with zrv4.dll under Wine on one machine.
//
//   zrv4-bench-module MODULE [MODULE...]
#include "tests/harness/ClapPlugin.h"
#include "tests/harness/Vst3Plugin.h"
#include "tests/harness/VstPlugin.h"
#include "tools/render/GuitarPhrase.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr double rate = 44100.0;
constexpr int block = 256;
constexpr double audioSeconds = 10.0;

// Audio seconds processed per second of wall time; sum keeps the output observable.
template <class Plugin> double realTimeFactor(Plugin& plugin, const std::vector<float>& x, double& sum)
{
    std::vector<float> inL(block), inR(block), outL(block), outR(block);
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    const auto start = Clock::now();
    for (size_t at = 0; at + block <= x.size(); at += block)
    {
        for (int i = 0; i < block; ++i)
        {
            inL[i] = x[at + i];
            inR[i] = -0.5f * x[at + i];
        }
        plugin.process(in, out, block);
        sum += outL[block - 1] + outR[block / 2];
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    return static_cast<double>(x.size() / block * block) / rate / elapsed;
}

// One module under test, whatever its format.
struct Subject
{
    std::string path;
    std::function<void(const char* name, float value)> set;
    std::function<double(const std::vector<float>&, double&)> measure;
    std::shared_ptr<void> plugin;
};

template <class Plugin> bool prepare(const std::string& path, Subject& subject, std::string& error)
{
    typename Plugin::HostSettings settings;
    settings.sampleRate = static_cast<float>(rate);
    settings.blockSize = block;
    std::shared_ptr<Plugin> plugin(Plugin::load(path, error, settings));
    if (!plugin)
        return false;
    plugin->open();
    plugin->setSampleRate(static_cast<float>(rate));
    plugin->setBlockSize(block);
    subject.path = path;
    subject.plugin = plugin;
    subject.set = [plugin](const char* name, float value)
    { plugin->setParameter(plugin->findParameter(name), value); };
    subject.measure = [plugin](const std::vector<float>& x, double& sum)
    { return realTimeFactor(*plugin, x, sum); };
    subject.set("Channel", 1.0f);
    subject.set("Oversampling", 0.5f);
    plugin->resume();
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: zrv4-bench-module MODULE [MODULE...]\n");
        return 2;
    }
    std::vector<Subject> subjects(static_cast<size_t>(argc - 1));
    for (int i = 1; i < argc; ++i)
    {
        std::string error;
        const std::string path = argv[i];
        const bool clap = path.size() > 5 && path.compare(path.size() - 5, 5, ".clap") == 0;
        const bool ok = clap                             ? prepare<ClapPlugin>(path, subjects[i - 1], error)
                        : Vst3Plugin::isVst3Path(path) ? prepare<Vst3Plugin>(path, subjects[i - 1], error)
                                                         : prepare<VstPlugin>(path, subjects[i - 1], error);
        if (!ok)
        {
            std::fprintf(stderr, "zrv4-bench-module: %s\n", error.c_str());
            return 1;
        }
    }

    const std::vector<float> phrase = GuitarPhrase::render(rate);
    std::vector<float> x(static_cast<size_t>(audioSeconds * rate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = phrase[i % phrase.size()];

    double sum = 0.0;
    for (int stereo = 0; stereo < 2; ++stereo)
    {
        std::vector<double> best(subjects.size(), 0.0);
        for (Subject& s : subjects)
            s.set("Plugin Mode", static_cast<float>(stereo));
        // Shared machines: the least disturbed of three runs, the modules in turn.
        for (int run = 0; run < 3; ++run)
            for (size_t m = 0; m < subjects.size(); ++m)
                best[m] = std::max(best[m], subjects[m].measure(x, sum));
        for (size_t m = 0; m < subjects.size(); ++m)
        {
            std::printf("Lead 4x %-6s %8.1f x real time", stereo ? "stereo" : "mono", best[m]);
            if (subjects.size() > 1)
                std::printf("  cost %.3f of the first  %s", best[0] / best[m], subjects[m].path.c_str());
            std::printf("\n");
        }
    }
    std::printf("(checksum %g)\n", sum);
    return 0;
}
