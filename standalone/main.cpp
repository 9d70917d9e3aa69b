// zrv4-standalone: the amplifier as a JACK application with its panel, for
// playing without a DAW. See --help.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "shell/FactoryPresets.h"
#include "shell/ZRV4Effect.h"
#include "standalone/AmpWindow.h"
#include "standalone/JackAmp.h"
#include "standalone/SettingsFile.h"

namespace
{

volatile sig_atomic_t quitSignal = 0;

void onSignal(int)
{
    quitSignal = 1;
}

struct Options
{
    std::vector<std::string> inputs, outputs;
    bool connect = true;
    bool gui = true;
    bool help = false;
    bool listPresets = false;
    std::string preset;
    std::string clientName = "ZRV4";
};

const char* const usage = "Usage: zrv4-standalone [options]\n"
                          "\n"
                          "The ZRV4 guitar preamplifier as a JACK application, with its panel and a\n"
                          "bar for presets, the input meter and JACK's state. It connects the first\n"
                          "capture port to its input and its outputs to the first two playback ports.\n"
                          "Under PipeWire run it as: pw-jack zrv4-standalone\n"
                          "\n"
                          "Options:\n"
                          "  --input PORT     connect PORT to input 1 (a second --input feeds input 2)\n"
                          "  --output PORT    connect output 1 to PORT (a second --output takes output 2)\n"
                          "  --no-connect     connect nothing; wire the ports with a patchbay\n"
                          "  --preset NAME    start with a factory or user preset\n"
                          "  --list-presets   print the factory and user presets, then exit\n"
                          "  --name NAME      the JACK client's name (default ZRV4)\n"
                          "  --no-gui         run without a window (quit with Ctrl-C)\n"
                          "  --help           this text\n"
                          "\n"
                          "The last settings are kept in $XDG_CONFIG_HOME/zrv4/settings (else\n"
                          "~/.config/zrv4/settings), user presets in its presets/ folder.\n";

bool parse(int argc, char** argv, Options& o, std::string& error)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        auto value = [&](std::string& into)
        {
            if (i + 1 >= argc)
            {
                error = arg + " needs a value";
                return false;
            }
            into = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h")
            o.help = true;
        else if (arg == "--no-connect")
            o.connect = false;
        else if (arg == "--no-gui")
            o.gui = false;
        else if (arg == "--list-presets")
            o.listPresets = true;
        else if (arg == "--input" || arg == "--output")
        {
            if (!value(v))
                return false;
            std::vector<std::string>& list = arg == "--input" ? o.inputs : o.outputs;
            if (list.size() == 2)
            {
                error = "at most two " + arg + " options";
                return false;
            }
            list.push_back(v);
        }
        else if (arg == "--preset")
        {
            if (!value(o.preset))
                return false;
        }
        else if (arg == "--name")
        {
            if (!value(o.clientName) || o.clientName.empty())
            {
                error = "--name needs a name";
                return false;
            }
        }
        else
        {
            error = "unknown argument " + arg;
            return false;
        }
    }
    if (!o.connect && (!o.inputs.empty() || !o.outputs.empty()))
    {
        error = "--no-connect and --input/--output exclude each other";
        return false;
    }
    return true;
}

// The presets offered: the factory ones, then the user's.
class PresetList
{
  public:
    void refresh() { user = SettingsFile::userPresets(); }
    int size() const { return FactoryPresets::count() + static_cast<int>(user.size()); }
    bool isUser(int i) const { return i >= FactoryPresets::count() && i < size(); }
    std::string name(int i) const
    {
        if (i < 0 || i >= size())
            return "";
        return isUser(i) ? user[static_cast<size_t>(i - FactoryPresets::count())] : FactoryPresets::name(i);
    }
    int find(const std::string& name) const
    {
        for (int i = 0; i < size(); ++i)
            if (this->name(i) == name)
                return i;
        const int factory = FactoryPresets::find(name.c_str());
        return factory;
    }
    // Applies preset i's sound to the effect; false with a message on failure.
    bool apply(int i, ZRV4Effect& effect, std::string& problem) const
    {
        float v[kNumParameters];
        if (!isUser(i))
            return FactoryPresets::apply(i, effect) || (problem = "no such preset", false);
        for (int32_t p = 0; p < kNumParameters; ++p)
            v[p] = effect.getParameter(p);
        const std::string path = SettingsFile::presetPath(name(i));
        if (SettingsFile::read(path, v, problem) != SettingsFile::Result::loaded)
        {
            problem = "the preset " + path + " cannot be used: " + (problem.empty() ? "it is gone" : problem);
            return false;
        }
        for (int32_t p = 0; p < kNumParameters; ++p)
            if (FactoryPresets::isPresetParameter(p))
                effect.setParameter(p, v[p]);
        return true;
    }

  private:
    std::vector<std::string> user;
};

void currentValues(const ZRV4Effect& effect, float (&v)[kNumParameters])
{
    for (int32_t p = 0; p < kNumParameters; ++p)
        v[p] = effect.getParameter(p);
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!parse(argc, argv, options, error))
    {
        std::fprintf(stderr, "zrv4-standalone: %s\nzrv4-standalone --help shows the usage.\n", error.c_str());
        return 2;
    }
    if (options.help)
    {
        std::fputs(usage, stdout);
        return 0;
    }
    PresetList presets;
    presets.refresh();
    if (options.listPresets)
    {
        for (int i = 0; i < presets.size(); ++i)
            std::printf("%s%s\n", presets.name(i).c_str(), presets.isUser(i) ? "  (user)" : "");
        return 0;
    }
    int presetIndex = -1;
    if (!options.preset.empty() && (presetIndex = presets.find(options.preset)) < 0)
    {
        std::fprintf(stderr, "zrv4-standalone: no preset is called '%s' (--list-presets shows them)\n",
                     options.preset.c_str());
        return 2;
    }

    ZRV4Effect effect;
    // Played on headphones, the bare preamplifier fizzes: a new user starts
    // with a cabinet, which the last settings replace when they name one.
    float cabinet = 0.0f;
    if (ParameterTable::parseValue(kCabinet, "2x12 Open Back", cabinet))
        effect.setParameter(kCabinet, cabinet);
    // The last settings.
    const std::string folder = SettingsFile::folder();
    const std::string settingsPath = folder.empty() ? "" : folder + "/settings";
    if (!settingsPath.empty())
    {
        float v[kNumParameters];
        currentValues(effect, v);
        std::string problem;
        switch (SettingsFile::read(settingsPath, v, problem))
        {
        case SettingsFile::Result::loaded:
            for (int32_t p = 0; p < kNumParameters; ++p)
                effect.setParameter(p, v[p]);
            break;
        case SettingsFile::Result::invalid:
        {
            const std::string aside = SettingsFile::keepAside(settingsPath);
            std::fprintf(stderr, "zrv4-standalone: ignoring %s: %s; %s\n", settingsPath.c_str(),
                         problem.c_str(),
                         aside.empty() ? "it could not be moved aside" : ("kept as " + aside).c_str());
            break;
        }
        case SettingsFile::Result::missing:
            break;
        }
    }
    if (presetIndex >= 0 && !presets.apply(presetIndex, effect, error))
    {
        std::fprintf(stderr, "zrv4-standalone: %s\n", error.c_str());
        return 1;
    }

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    JackAmp amp(effect);
    if (!amp.open(options.clientName.c_str(), error))
    {
        std::fprintf(stderr, "zrv4-standalone: %s\n", error.c_str());
        return 1;
    }

    auto clipUntil = std::chrono::steady_clock::time_point{};
    std::string shownPreset = presetIndex >= 0 ? presets.name(presetIndex) : "";
    bool edited = presetIndex < 0;
    auto onAction = [&](StatusBar::Action a)
    {
        std::string problem;
        switch (a)
        {
        case StatusBar::Action::previous:
        case StatusBar::Action::next:
        {
            presets.refresh();
            const int n = presets.size();
            int i = presets.find(shownPreset);
            i = i < 0 ? (a == StatusBar::Action::next ? 0 : n - 1)
                      : (i + (a == StatusBar::Action::next ? 1 : n - 1)) % n;
            if (presets.apply(i, effect, problem))
            {
                shownPreset = presets.name(i);
                edited = false;
            }
            else
                std::fprintf(stderr, "zrv4-standalone: %s\n", problem.c_str());
            break;
        }
        case StatusBar::Action::save:
        {
            const std::string dir = SettingsFile::presetFolder();
            if (dir.empty() || !SettingsFile::makeFolder(dir))
            {
                std::fprintf(stderr, "zrv4-standalone: cannot make the preset folder %s\n", dir.c_str());
                break;
            }
            // The next free "User N".
            presets.refresh();
            std::string name;
            for (int k = 1; name.empty() || presets.find(name) >= 0; ++k)
                name = "User " + std::to_string(k);
            float v[kNumParameters];
            currentValues(effect, v);
            if (SettingsFile::write(SettingsFile::presetPath(name), v, problem))
            {
                shownPreset = name;
                edited = false;
                std::printf("zrv4-standalone: saved the preset %s\n", SettingsFile::presetPath(name).c_str());
            }
            else
                std::fprintf(stderr, "zrv4-standalone: cannot save the preset: %s\n", problem.c_str());
            break;
        }
        case StatusBar::Action::remove:
        {
            presets.refresh();
            const int i = presets.find(shownPreset);
            if (presets.isUser(i) && !edited)
            {
                if (unlink(SettingsFile::presetPath(shownPreset).c_str()) == 0)
                {
                    std::printf("zrv4-standalone: deleted the preset %s\n", shownPreset.c_str());
                    shownPreset.clear();
                    edited = true;
                }
            }
            break;
        }
        case StatusBar::Action::resetClip:
            clipUntil = {};
            break;
        case StatusBar::Action::menu: // the window opens its list itself
            break;
        }
    };

    std::unique_ptr<AmpWindow> window;
    if (options.gui)
    {
        AmpWindow::Callbacks callbacks;
        callbacks.onAction = onAction;
        callbacks.onEdit = [&] { edited = true; };
        callbacks.presetNames = [&]
        {
            presets.refresh();
            std::vector<std::string> names;
            for (int i = 0; i < presets.size(); ++i)
                names.push_back(presets.name(i));
            return names;
        };
        callbacks.choosePreset = [&](int i)
        {
            std::string problem;
            if (presets.apply(i, effect, problem))
            {
                shownPreset = presets.name(i);
                edited = false;
            }
            else
                std::fprintf(stderr, "zrv4-standalone: %s\n", problem.c_str());
        };
        window.reset(new AmpWindow(effect, callbacks));
        if (!window->open(error))
        {
            std::fprintf(stderr, "zrv4-standalone: %s\n", error.c_str());
            return 1;
        }
    }
    if (!amp.activate(error))
    {
        std::fprintf(stderr, "zrv4-standalone: %s\n", error.c_str());
        return 1;
    }
    if (options.connect)
    {
        std::vector<std::string> warnings;
        amp.connect(options.inputs, options.outputs, warnings);
        for (const std::string& w : warnings)
            std::fprintf(stderr, "zrv4-standalone: %s\n", w.c_str());
    }
    std::printf("zrv4-standalone: JACK client %s at %u Hz, %u frames a period; the amplifier adds %d "
                "frames of latency\n",
                options.clientName.c_str(), amp.sampleRate(), amp.bufferSize(), amp.reportedLatency());
    std::fflush(stdout);

    int status = 0;
    float meterDb = -120.0f;
    for (;;)
    {
        if (quitSignal)
            break;
        if (amp.serverGone())
        {
            std::fprintf(stderr, "zrv4-standalone: the JACK server went away (%s); quitting\n",
                         amp.shutdownReason().c_str());
            status = 1;
            break;
        }
        amp.updateLatency();
        const auto now = std::chrono::steady_clock::now();
        const float peak = amp.takeInputPeak();
        const float db = peak > 1e-6f ? 20.0f * std::log10(peak) : -120.0f;
        meterDb = std::max(db, meterDb - 1.0f); // falls 30 dB a second
        if (amp.takeClip())
            clipUntil = now + std::chrono::seconds(2);
        if (window)
        {
            StatusBar::Status s;
            s.preset = edited ? "" : shownPreset;
            s.inputPeakDb = meterDb;
            s.clip = now < clipUntil;
            s.rate = amp.sampleRate();
            s.buffer = amp.bufferSize();
            s.load = amp.cpuLoad();
            s.xruns = amp.xruns();
            s.latency = amp.reportedLatency();
            if (!window->idle(s))
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }

    amp.close();
    window.reset();
    if (!settingsPath.empty())
    {
        float v[kNumParameters];
        currentValues(effect, v);
        std::string problem;
        if (!SettingsFile::makeFolder(folder) || !SettingsFile::write(settingsPath, v, problem))
            std::fprintf(stderr, "zrv4-standalone: cannot save the settings to %s: %s\n",
                         settingsPath.c_str(), problem.empty() ? "no folder" : problem.c_str());
    }
    return status;
}
