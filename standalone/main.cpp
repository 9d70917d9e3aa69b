// zrv4-standalone: the amplifier as a JACK application with its panel, for
// playing without a DAW. See --help.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shell/FactoryPresets.h"
#include "shell/ZRV4Effect.h"
#include "standalone/AmpWindow.h"
#include "standalone/JackAmp.h"
#include "standalone/MidiMap.h"
#include "standalone/SettingsFile.h"
#include "standalone/Tuner.h"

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
    std::string midiInput;
    bool midiMonitor = false;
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
                          "bar for presets, the input meter, JACK's state, a tuner and MIDI. It\n"
                          "connects the first capture port to its input, its outputs to the first\n"
                          "two playback ports and the first physical MIDI port to its MIDI input.\n"
                          "Under PipeWire run it as: pw-jack zrv4-standalone\n"
                          "\n"
                          "Options:\n"
                          "  --input PORT     connect PORT to input 1 (a second --input feeds input 2)\n"
                          "  --output PORT    connect output 1 to PORT (a second --output takes output 2)\n"
                          "  --midi-input PORT connect PORT to the MIDI input instead of the first\n"
                          "                   physical MIDI port\n"
                          "  --no-connect     connect nothing (but a --midi-input); wire the ports\n"
                          "                   with a patchbay\n"
                          "  --midi-monitor   print each MIDI message received and what it did\n"
                          "  --preset NAME    start with a factory or user preset\n"
                          "  --list-presets   print the factory and user presets, then exit\n"
                          "  --name NAME      the JACK client's name (default ZRV4)\n"
                          "  --no-gui         run without a window (quit with Ctrl-C)\n"
                          "  --help           this text\n"
                          "\n"
                          "MIDI (any channel): program change N selects preset N of the list (from\n"
                          "0); controller 80 Channel (0-42 Clean, 43-85 Rhythm, 86-127 Lead), 81\n"
                          "Bypass and 82 Tuner (on at 64), 7 Output Level, 20 and 21 Gain and Volume\n"
                          "of the channel in use. Right-click a control to bind the next controller\n"
                          "moved to it (MIDI learn).\n"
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
        else if (arg == "--midi-monitor")
            o.midiMonitor = true;
        else if (arg == "--midi-input")
        {
            if (!value(o.midiInput) || o.midiInput.empty())
            {
                error = "--midi-input needs a port";
                return false;
            }
        }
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

// The tuner's settings kept in the settings file.
struct TunerSettings
{
    int reference = 440; // Hz, 430..450
    bool mute = true;

    static bool isKey(const std::string& key) { return key == "tuner_reference" || key == "tuner_mute"; }
    bool read(const std::string& key, const std::string& value)
    {
        char* end = nullptr;
        const long v = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0')
            return false;
        if (key == "tuner_reference" && v >= 430 && v <= 450)
            reference = static_cast<int>(v);
        else if (key == "tuner_mute" && (v == 0 || v == 1))
            mute = v == 1;
        else
            return false;
        return true;
    }
    std::vector<std::string> lines() const
    {
        return {"tuner_reference=" + std::to_string(reference),
                std::string("tuner_mute=") + (mute ? "1" : "0")};
    }
};

std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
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
    MidiMap midi;
    TunerSettings tunerSettings;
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
        // The MIDI bindings and the tuner's settings count only from a good file.
        MidiMap readMidi;
        TunerSettings readTuner;
        auto extra = [&](const std::string& key, const std::string& value)
        {
            if (MidiMap::isSettingKey(key))
                return readMidi.readSetting(key, value);
            return TunerSettings::isKey(key) && readTuner.read(key, value);
        };
        switch (SettingsFile::read(settingsPath, v, problem, extra))
        {
        case SettingsFile::Result::loaded:
            for (int32_t p = 0; p < kNumParameters; ++p)
                effect.setParameter(p, v[p]);
            midi = readMidi;
            tunerSettings = readTuner;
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

    Tuner tuner;
    tuner.setReference(tunerSettings.reference);
    bool tuning = false;
    JackAmp amp(effect, tuner);
    if (!amp.open(options.clientName.c_str(), error))
    {
        std::fprintf(stderr, "zrv4-standalone: %s\n", error.c_str());
        return 1;
    }

    auto clipUntil = std::chrono::steady_clock::time_point{};
    std::string shownPreset = presetIndex >= 0 ? presets.name(presetIndex) : "";
    bool edited = presetIndex < 0;
    // What the bar's MIDI lines show.
    std::string midiLines[2] = {"", ""};
    auto choosePreset = [&](int i)
    {
        std::string problem;
        if (presets.apply(i, effect, problem))
        {
            shownPreset = presets.name(i);
            edited = false;
            return true;
        }
        std::fprintf(stderr, "zrv4-standalone: %s\n", problem.c_str());
        return false;
    };
    auto setTuning = [&](bool on)
    {
        tuning = on;
        amp.setTuning(tuning, tunerSettings.mute);
    };
    // One MIDI message, on this thread, through the effect's parameter path.
    auto onMidi = [&](const MidiMessage& m)
    {
        const MidiMap::Action a = midi.handle(m, effect.getParameter(kChannel));
        std::string heard, did;
        if (m.kind == MidiMessage::controlChange)
            heard = "CC " + std::to_string(m.number) + "=" + std::to_string(m.value);
        else if (m.kind == MidiMessage::programChange)
            heard = "PC " + std::to_string(m.number);
        else
            return; // notes and the like: not ours
        switch (a.kind)
        {
        case MidiMap::Action::learnt:
            did = MidiMap::targetName(a.target) + " learnt";
            if (a.index >= 0)
                effect.setParameter(a.index, a.value);
            break;
        case MidiMap::Action::setParameter:
        {
            effect.setParameter(a.index, a.value);
            if (FactoryPresets::isPresetParameter(a.index))
                edited = true;
            char text[32];
            ParameterTable::formatValue(a.index, effect.getParameter(a.index), text, sizeof text);
            did = std::string(ParameterTable::info(a.index).name) + " " + text;
            break;
        }
        case MidiMap::Action::selectPreset:
            presets.refresh();
            if (a.preset < presets.size() && choosePreset(a.preset))
                did = presets.name(a.preset);
            else
                did = "no preset " + std::to_string(a.preset + 1);
            break;
        case MidiMap::Action::setTuner:
            setTuning(a.on);
            did = a.on ? "Tuner on" : "Tuner off";
            break;
        case MidiMap::Action::none:
            did = "not mapped";
            break;
        }
        midiLines[0] = upper(heard);
        midiLines[1] = upper(did);
        if (options.midiMonitor)
        {
            std::printf("zrv4-standalone: MIDI channel %d %s: %s\n", m.channel + 1, heard.c_str(),
                        did.c_str());
            std::fflush(stdout);
        }
    };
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
            choosePreset(i);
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
        case StatusBar::Action::tuner:
            setTuning(!tuning);
            break;
        case StatusBar::Action::mute:
            tunerSettings.mute = !tunerSettings.mute;
            setTuning(tuning);
            break;
        case StatusBar::Action::referenceDown:
        case StatusBar::Action::referenceUp:
            tunerSettings.reference = std::max(
                430, std::min(450, tunerSettings.reference + (a == StatusBar::Action::referenceUp ? 1 : -1)));
            tuner.setReference(tunerSettings.reference);
            break;
        case StatusBar::Action::forget:
            if (midi.learning() != MidiMap::noTarget)
            {
                midiLines[0] = "FORGOT";
                midiLines[1] = upper(MidiMap::targetName(midi.learning()));
                if (options.midiMonitor)
                {
                    std::printf("zrv4-standalone: MIDI learn: %s forgotten\n",
                                MidiMap::targetName(midi.learning()).c_str());
                    std::fflush(stdout);
                }
                midi.forget(midi.learning());
                midi.cancelLearn();
            }
            break;
        case StatusBar::Action::cancel:
            if (midi.learning() != MidiMap::noTarget)
            {
                midi.cancelLearn();
                midiLines[0] = "LEARN CANCELLED";
                midiLines[1].clear();
            }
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
        callbacks.choosePreset = [&](int i) { choosePreset(i); };
        // A right-click on a control arms MIDI learn for it.
        callbacks.learn = [&](int32_t index)
        {
            midi.startLearn(index);
            if (midi.learning() == MidiMap::noTarget)
                return;
            midiLines[0] = "LEARN " + upper(MidiMap::targetName(index));
            midiLines[1] = "MOVE A CONTROLLER";
            if (options.midiMonitor)
            {
                std::printf("zrv4-standalone: MIDI learn: %s; move a controller\n",
                            MidiMap::targetName(index).c_str());
                std::fflush(stdout);
            }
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
    {
        std::vector<std::string> warnings;
        if (options.connect)
            amp.connect(options.inputs, options.outputs, warnings);
        if (options.connect || !options.midiInput.empty())
            amp.connectMidi(options.midiInput, warnings);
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
        MidiMessage message;
        while (amp.takeMidi(message))
            onMidi(message);
        if (tuning)
            tuner.update();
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
            s.cabinet = ParameterTable::cabinetName(ParameterTable::cabinetFor(effect.getParameter(kCabinet)));
            s.tuning = tuning;
            s.mute = tunerSettings.mute;
            s.reference = tunerSettings.reference;
            const Tuner::Reading r = tuner.reading();
            s.reading = tuning && r.valid;
            s.note = s.reading ? Tuner::noteName(r.note) : "";
            s.cents = static_cast<float>(r.cents);
            s.midi[0] = midiLines[0];
            s.midi[1] = midiLines[1];
            s.learning = midi.learning() != MidiMap::noTarget;
            if (!window->idle(s))
                break;
        }
        // MIDI wakes the loop at once; the tuner's readings come every 5 ms
        // of audio and are shown within 10 ms.
        amp.waitForMidi(tuning ? 10 : 30);
    }

    amp.close();
    window.reset();
    if (!settingsPath.empty())
    {
        float v[kNumParameters];
        currentValues(effect, v);
        std::string problem;
        std::vector<std::string> lines = midi.settingLines();
        for (const std::string& line : tunerSettings.lines())
            lines.push_back(line);
        if (!SettingsFile::makeFolder(folder) || !SettingsFile::write(settingsPath, v, problem, lines))
            std::fprintf(stderr, "zrv4-standalone: cannot save the settings to %s: %s\n",
                         settingsPath.c_str(), problem.empty() ? "no folder" : problem.c_str());
    }
    return status;
}
