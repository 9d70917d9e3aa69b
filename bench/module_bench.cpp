// Speed of a built module as a host loads it, through its entry point: Lead
// at 4x oversampling, mono and stereo, float blocks of 256 frames of the demo
// phrase at 44.1 kHz, as times real time (best of 3 runs of 10 s of audio).
// Built for Linux and for Windows, so that scripts/bench-windows can compare
// zrv4.so with zrv4.dll under Wine on one machine. A module named .clap is
// run as a CLAP plug-in. With several modules, their runs alternate (so that
// a change in the machine's load touches each alike) and each module's cost
// is given as a ratio to the first one's.
//
//   zrv4-bench-module MODULE [MODULE...]
#include "host/ClapPlugin.h"
#include "host/VstPlugin.h"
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
template <typename Plugin> double realTimeFactor(Plugin& plugin, const std::vector<float>& x, double& sum)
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

// One loaded module, set to Lead at 4x, ready to process.
struct Module
{
    std::string path;
    std::function<void(float)> setMode;
    std::function<double(const std::vector<float>&, double&)> run;
    std::shared_ptr<void> plugin;
};

template <typename Plugin> bool load(const std::string& path, Module& module)
{
    std::string error;
    typename Plugin::HostSettings settings;
    settings.sampleRate = static_cast<float>(rate);
    settings.blockSize = block;
    std::shared_ptr<Plugin> plugin = Plugin::load(path, error, settings);
    if (!plugin)
    {
        std::fprintf(stderr, "zrv4-bench-module: %s\n", error.c_str());
        return false;
    }
    plugin->open();
    plugin->setSampleRate(static_cast<float>(rate));
    plugin->setBlockSize(block);
    plugin->setParameter(plugin->findParameter("Channel"), 1.0f);
    plugin->setParameter(plugin->findParameter("Oversampling"), 0.5f);
    plugin->resume();
    const int mode = plugin->findParameter("Plugin Mode");
    Plugin* p = plugin.get();
    module.path = path;
    module.plugin = plugin;
    module.setMode = [p, mode](float v) { p->setParameter(mode, v); };
    module.run = [p](const std::vector<float>& x, double& sum) { return realTimeFactor(*p, x, sum); };
    return true;
}

bool isClap(const std::string& path)
{
    return path.size() > 5 && path.compare(path.size() - 5, 5, ".clap") == 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: zrv4-bench-module MODULE [MODULE...]\n");
        return 2;
    }
    std::vector<Module> modules(static_cast<size_t>(argc - 1));
    for (int i = 1; i < argc; ++i)
        if (!(isClap(argv[i]) ? load<ClapPlugin>(argv[i], modules[i - 1])
                              : load<VstPlugin>(argv[i], modules[i - 1])))
            return 1;

    const std::vector<float> phrase = GuitarPhrase::render(rate);
    std::vector<float> x(static_cast<size_t>(audioSeconds * rate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = phrase[i % phrase.size()];

    double sum = 0.0;
    for (int stereo = 0; stereo < 2; ++stereo)
    {
        std::vector<double> best(modules.size(), 0.0);
        for (Module& m : modules)
            m.setMode(static_cast<float>(stereo));
        // Shared machines: the least disturbed of three runs.
        for (int run = 0; run < 3; ++run)
            for (size_t m = 0; m < modules.size(); ++m)
                best[m] = std::max(best[m], modules[m].run(x, sum));
        for (size_t m = 0; m < modules.size(); ++m)
        {
            if (modules.size() == 1)
                std::printf("Lead 4x %-6s %8.1f x real time\n", stereo ? "stereo" : "mono", best[m]);
            else
                std::printf("Lead 4x %-6s %8.1f x real time, cost %.3f of the first  %s\n",
                            stereo ? "stereo" : "mono", best[m], best[0] / best[m], modules[m].path.c_str());
        }
    }
    std::printf("(checksum %g)\n", sum);
    return 0;
}
