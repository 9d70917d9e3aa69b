/*
 * Runs the standalone amplifier: parses the command line, builds the effect, restores the last
 * settings and any asked-for preset or cabinet file, then drives audio, MIDI, the tuner and an
 * optional window from one main loop. The caller's factory makes the audio backend around a
 * Player, and AudioLink keeps it off with a reason, trying again every two seconds. PresetList
 * joins the factory presets and the user's files into one indexed list. The main thread makes each
 * change to the effect from MIDI, the window and presets, and the settings are written once the
 * loop has ended and the backend is closed.
 */
#include "standalone/StandaloneApp.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cabinet/UserImpulse.h"
#include "files/UserFolders.h"
#include "shell/FactoryPresets.h"
#include "shell/ParameterTable.h"
#if ZRV4_WITH_IR_FILES
#include "files/CabinetList.h"
#include "files/ImpulseFile.h"
#endif
#include "shell/ZRV4Effect.h"
#include "standalone/AmpWindow.h"
#include "standalone/MidiMap.h"
#include "standalone/Player.h"
#include "standalone/SettingsFile.h"
#include "standalone/Tuner.h"

namespace
{

// Lock-free, so a signal handler may set it.
std::atomic<bool> quitRequested{false};

// The presets offered: the factory ones, then the user's.
class PresetList
{
  public:
    // Rereads the user preset folder; the other members use the list from the last refresh, so
    // callers refresh before they turn a name into an index.
    void refresh() { user = SettingsFile::userPresets(); }
    int size() const { return FactoryPresets::count() + static_cast<int>(user.size()); }
    // Indices below FactoryPresets::count() are factory presets, the rest user presets in sorted
    // order: with 5 factory and 2 user presets, index 6 is the second user preset and 7 is none.
    bool isUser(int i) const { return i >= FactoryPresets::count() && i < size(); }
    std::string name(int i) const
    {
        if (i < 0 || i >= size())
            return "";
        return isUser(i) ? user[static_cast<size_t>(i - FactoryPresets::count())] : FactoryPresets::name(i);
    }
    int find(const std::string& name) const
    {
        // A name held by both a factory and a user preset finds the factory one, which comes
        // first.
        for (int i = 0; i < size(); ++i)
            if (this->name(i) == name)
                return i;
        // When no listed name matches, FactoryPresets::find has the last word, and its answer is
        // returned as it is.
        const int factory = FactoryPresets::find(name.c_str());
        return factory;
    }
    // Applies preset i's sound to the effect; false with a message on failure.
    bool apply(int i, ZRV4Effect& effect, std::string& problem) const
    {
        float v[kNumParameters];
        if (!isUser(i))
            return FactoryPresets::apply(i, effect) || (problem = "no such preset", false);
        // The user file is read over the current values, so a parameter it leaves out keeps its
        // setting.
        for (int32_t p = 0; p < kNumParameters; ++p)
            v[p] = effect.getParameter(p);
        const std::string path = SettingsFile::presetPath(name(i));
        if (SettingsFile::read(path, v, problem) != SettingsFile::Result::loaded)
        {
            problem = "the preset " + path + " cannot be used: " + (problem.empty() ? "it is gone" : problem);
            return false;
        }
        FactoryPresets::applyValues(v, effect);
        return true;
    }

    // The first preset whose settings the effect holds (each within a
    // rounding step), or -1.
    int matching(const ZRV4Effect& effect) const
    {
        // Each candidate starts from fresh current values, so a parameter a user file leaves out
        // compares equal to itself; every call reads each user file from disk again.
        for (int i = 0; i < size(); ++i)
        {
            float v[kNumParameters];
            for (int32_t p = 0; p < kNumParameters; ++p)
                v[p] = effect.getParameter(p);
            std::string problem;
            if (isUser(i) ? SettingsFile::read(SettingsFile::presetPath(name(i)), v, problem) ==
                                SettingsFile::Result::loaded
                          : FactoryPresets::values(i, v))
                if (holds(effect, v))
                    return i;
        }
        return -1;
    }
    // Whether the effect holds these values of the preset parameters (but
    // the Cabinet while it is locked: the preset left it as it was).
    static bool holds(const ZRV4Effect& effect, const float (&v)[kNumParameters])
    {
        // With the lock at 1 the Cabinet is skipped, since presets leave a locked cabinet alone.
        const bool locked = effect.getParameter(kCabinetLock) == 1.0f;
        for (int32_t p = 0; p < kNumParameters; ++p)
            if (FactoryPresets::isPresetParameter(p) && !(locked && p == kCabinet) &&
                std::fabs(effect.getParameter(p) - v[p]) > 1e-6f)
                return false;
        return true;
    }

  private:
    std::vector<std::string> user;
};

// What a new user hears first, before any preset: the effect's defaults (its
// one program, "Init") with the start cabinet.
const char* const startSoundName = "Init";

void currentValues(const ZRV4Effect& effect, float (&v)[kNumParameters])
{
    for (int32_t p = 0; p < kNumParameters; ++p)
        v[p] = effect.getParameter(p);
}

// The tuner's settings kept in the settings file.
struct TunerSettings
{
    // 430 to 450 is the only range read accepts and the reference buttons allow.
    int reference = 440; // Hz, 430..450
    bool mute = true;

    static bool isKey(const std::string& key) { return key == "tuner_reference" || key == "tuner_mute"; }
    // A value outside its range, or an unknown key, returns false, which makes SettingsFile::read
    // refuse the whole settings file as naming no parameter.
    bool read(const std::string& key, const std::string& value)
    {
        char* end = nullptr;
        const long v = std::strtol(value.c_str(), &end, 10);
        // end must reach the terminator, so "440Hz" is refused.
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
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The audio backend as the main loop sees it: playing, or off with the
// reason (no device, no server), tried again every two seconds meanwhile.
class AudioLink
{
  public:
    explicit AudioLink(AudioBackend& backend) : backend(backend) {}

    bool on() const { return playing; }
    const std::string& problem() const { return why; }
    // Opens the device; false (off) with problem().
    bool open()
    {
        // On failure the backend's reason is kept in why for problem() and offNote().
        opened = backend.open(why);
        return opened;
    }
    // Starts what open() opened; false (off, the device closed) with problem().
    bool start()
    {
        if (!opened)
            return false;
        // A failed start closes the device, so the next retry opens it afresh.
        if (!backend.start(why))
        {
            backend.close();
            opened = false;
            return false;
        }
        playing = true;
        why.clear();
        return true;
    }
    // While off: opens and starts the device again every two seconds; true
    // when it plays from now on.
    bool retry()
    {
        // nextTry starts at the clock's epoch, so the first retry after a failure runs at once;
        // each try pushes the next one two seconds on.
        const auto now = std::chrono::steady_clock::now();
        if (playing || now < nextTry)
            return false;
        nextTry = now + std::chrono::seconds(2);
        // start runs only when open succeeded.
        return open() && start();
    }
    // The device or server went away for good: off with this reason.
    void lose(const std::string& reason)
    {
        // The backend is closed, and the retry waits its two seconds before opening the device
        // again.
        backend.close();
        playing = opened = false;
        why = reason;
        nextTry = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    }
    // APPLY on the settings face: the rows chosen; while off with nothing to
    // choose (JACK), a new try at once. The face's next line is `message`.
    bool apply(const std::vector<int>& chosen, std::string& message)
    {
        // A backend offering no choices just opens and starts again; when it already plays, the
        // message is its start line and nothing is reopened.
        if (backend.choices().empty())
        {
            const bool now = playing || (open() && start());
            message = now ? backend.startLine() : why;
            return now;
        }
        if (!backend.apply(chosen, message))
        {
            // A failure while playing leaves why alone, since the device that plays keeps playing.
            if (!playing)
                why = message;
            return false;
        }
        // A backend that applied the choice is taken as open and playing, whatever it did before.
        playing = opened = true;
        why.clear();
        return true;
    }
    // The settings face's text while off: what is missing and what to do.
    std::string offNote() const
    {
        // The hint depends on whether the backend offers devices: RETRY when it has none to
        // choose, a device and APPLY when it has.
        return "NO AUDIO: " + why +
               (backend.choices().empty() ? ". RETRY connects now; it is also tried every 2 s"
                                          : ". Choose a device and APPLY; it is also tried every 2 s");
    }

  private:
    AudioBackend& backend;
    bool opened = false, playing = false;
    std::string why;
    std::chrono::steady_clock::time_point nextTry{};
};

} // namespace

namespace StandaloneApp
{

// The options every platform shares, printed between the platform's usage and its ending; the
// --cabinet lines exist only in builds that read impulse files.
const char* const sharedUsage = "  --midi-monitor   print each MIDI message received and what it did\n"
                                "  --preset NAME    start with a factory or user preset\n"
#if ZRV4_WITH_IR_FILES && defined(_WIN32)
                                "  --cabinet FILE   play an impulse response file (WAV, AIFF) as the\n"
#elif ZRV4_WITH_IR_FILES
                                "  --cabinet FILE   play an impulse response file (WAV, AIFF, FLAC) as the\n"
#endif
#if ZRV4_WITH_IR_FILES
                                "                   cabinet; the settings keep it\n"
#endif
                                "  --list-presets   print the factory and user presets, then exit\n"
                                "  --no-gui         run without a window (quit with Ctrl-C)\n"
                                "  --help           this text\n"
                                "\n"
                                "MIDI (any channel): program change N selects preset N of the list (from\n"
                                "0); controller 80 Channel (0-42 Clean, 43-85 Rhythm, 86-127 Lead), 81\n"
                                "Bypass and 82 Tuner (on at 64), 7 Output Level, 20 and 21 Gain and Volume\n"
                                "of the channel in use. Right-click a control to bind the next controller\n"
                                "moved to it (MIDI learn).\n";

void requestQuit()
{
    // Only the atomic flag is stored; the main loop checks it at the top of each pass.
    quitRequested.store(true);
}

bool parse(int argc, char** argv, Options& o, const PlatformOption& platform, std::string& error)
{
    // Each argument is matched in turn; the last of repeated options wins, and a value is taken
    // from the argument that follows.
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
            o.help = true;
        else if (arg == "--no-gui")
            o.gui = false;
        else if (arg == "--list-presets")
            o.listPresets = true;
        else if (arg == "--midi-monitor")
            o.midiMonitor = true;
        else if (arg == "--preset")
        {
            if (i + 1 >= argc)
            {
                error = "--preset needs a value";
                return false;
            }
            o.preset = argv[++i];
        }
#if ZRV4_WITH_IR_FILES
        else if (arg == "--cabinet")
        {
            if (i + 1 >= argc)
            {
                error = "--cabinet needs a file";
                return false;
            }
            o.cabinet = argv[++i];
        }
#endif
        else
        {
            // An argument not known here goes to the platform hook, which returns how many
            // arguments it took, 0 when it is not its own, or a negative count after setting
            // error.
            const int taken = platform ? platform(argc, argv, i, error) : 0;
            if (taken < 0)
                return false;
            if (taken == 0)
            {
                error = "unknown argument " + arg;
                return false;
            }
            // The loop's own ++i adds the last one: a platform option that took 2 arguments moves
            // i past its value.
            i += taken - 1;
        }
    }
    return true;
}

// Returns the exit status when the arguments decide the run, 2 after printing the error and 0
// after printing the usage; -1 tells the caller to go on.
int answerArguments(const Options& options, const std::string& error, const char* usage, const char* usageEnd)
{
    if (!error.empty())
    {
        std::fprintf(stderr, "zrv4-standalone: %s\nzrv4-standalone --help shows the usage.\n", error.c_str());
        return 2;
    }
    if (options.help)
    {
        std::fputs(usage, stdout);
        std::fputs(sharedUsage, stdout);
        std::fputs(usageEnd, stdout);
        return 0;
    }
    return -1;
}

int run(const Options& options, const std::function<std::unique_ptr<AudioBackend>(Player&)>& makeBackend)
{
    std::string error;
    PresetList presets;
    presets.refresh();
    // The list is printed before any effect or audio is made, and the program ends with 0.
    if (options.listPresets)
    {
        for (int i = 0; i < presets.size(); ++i)
            std::printf("%s%s\n", presets.name(i).c_str(), presets.isUser(i) ? "  (user)" : "");
        return 0;
    }
    int presetIndex = -1;
    // An unknown preset ends the program with 2 before anything is built.
    if (!options.preset.empty() && (presetIndex = presets.find(options.preset)) < 0)
    {
        std::fprintf(stderr, "zrv4-standalone: no preset is called '%s' (--list-presets shows them)\n",
                     options.preset.c_str());
        return 2;
    }

    ZRV4Effect effect;
    MidiMap midi;
    TunerSettings tunerSettings;
    std::vector<std::pair<std::string, std::string>> audioLines;
    // Played on headphones, the bare preamplifier fizzes: a new user starts
    // with a cabinet, which the last settings replace when they name one.
    float cabinet = 0.0f;
    // The start cabinet is set before startSound is taken, so "Init" shows only with that cabinet
    // in place.
    if (ParameterTable::parseValue(kCabinet, "2x12 Open Back", cabinet))
        effect.setParameter(kCabinet, cabinet);
    // The start values, compared below to tell whether the effect still holds the start sound.
    float startSound[kNumParameters];
    currentValues(effect, startSound);
    // The file of the player's response, which the settings keep; a file
    // refused leaves the cabinet that played before.
    std::string cabinetFile;
    // Returns whether the response file was read and installed; only then does cabinetFile take
    // its path, and without impulse file support it always fails.
    auto loadCabinet = [&](const std::string& path)
    {
#if ZRV4_WITH_IR_FILES
        std::string message;
        std::shared_ptr<const UserImpulse> impulse = ImpulseFile::read(path, message);
        if (!message.empty())
            std::fprintf(stderr, "zrv4-standalone: %s\n", message.c_str());
        if (!impulse)
            return false;
        effect.setUserCabinet(std::move(impulse));
        cabinetFile = path;
        return true;
#else
        (void)path;
        return false;
#endif
    };
    // The last settings.
    const std::string folder = SettingsFile::folder();
    // An empty path, when no settings folder exists, means nothing is read here and nothing is
    // saved later.
    const std::string settingsPath = UserFolders::inside(folder, "settings");
    if (!settingsPath.empty())
    {
        // Parameters the file leaves out keep the start values.
        float v[kNumParameters];
        currentValues(effect, v);
        std::string problem;
        // The MIDI bindings and the tuner's settings count only from a good file.
        MidiMap readMidi;
        TunerSettings readTuner;
        std::vector<std::pair<std::string, std::string>> readAudio;
        std::string readCabinet;
        // Returns whether a key the parameter table does not know belongs to the settings; a false
        // answer makes the whole file invalid.
        auto extra = [&](const std::string& key, const std::string& value)
        {
            if (key == "cabinet_file" && !value.empty())
            {
                readCabinet = value;
                return true;
            }
            if (MidiMap::isSettingKey(key))
                return readMidi.readSetting(key, value);
            // The audio backend's lines, read once it exists.
            if (key.compare(0, 6, "audio_") == 0)
            {
                readAudio.emplace_back(key, value);
                return true;
            }
            return TunerSettings::isKey(key) && readTuner.read(key, value);
        };
        switch (SettingsFile::read(settingsPath, v, problem, extra))
        {
        case SettingsFile::Result::loaded:
            // Every parameter is set through the effect's setter, and the MIDI, tuner and audio
            // settings are taken only now, from a file that passed.
            for (int32_t p = 0; p < kNumParameters; ++p)
                effect.setParameter(p, v[p]);
            midi = readMidi;
            tunerSettings = readTuner;
            audioLines = readAudio;
            // A file missing now is kept for the next run.
            if (!readCabinet.empty() && !loadCabinet(readCabinet))
                cabinetFile = readCabinet;
            break;
        case SettingsFile::Result::invalid:
        {
            // A refused file is moved aside and the start sound plays; when the move fails the
            // file stays and the same problem returns next run.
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
    // The preset comes after the last settings, so it overrides them, and a user preset that
    // cannot be read ends the program with 1.
    if (presetIndex >= 0 && !presets.apply(presetIndex, effect, error))
    {
        std::fprintf(stderr, "zrv4-standalone: %s\n", error.c_str());
        return 1;
    }
    // 1.0 is choice userCabinet() on the scale takeCabinet uses (choice divided by userCabinet()),
    // the one the status bar shows as the loaded response.
    if (!options.cabinet.empty() && loadCabinet(options.cabinet))
        effect.setParameter(kCabinet, 1.0f);
#if ZRV4_WITH_IR_FILES
    CabinetList cabinetList(effect);
#endif

    Tuner tuner;
    tuner.setReference(tunerSettings.reference);
    bool tuning = false;
    Player player(effect, tuner);
    // The backend is made around the player, then judges each saved audio line; one it declines is
    // reported and dropped.
    std::unique_ptr<AudioBackend> backend = makeBackend(player);
    for (const auto& line : audioLines)
        if (!backend->readSetting(line.first, line.second))
            std::fprintf(stderr, "zrv4-standalone: ignoring the audio setting %s=%s\n", line.first.c_str(),
                         line.second.c_str());
    // Without its device the program still opens its window, which says
    // what is missing; without a window there is nothing to wait in.
    AudioLink audio(*backend);
    // With a window the program goes on without audio and the window shows why; without one it
    // ends with 1.
    if (!audio.open() && !options.gui)
    {
        std::fprintf(stderr, "zrv4-standalone: %s\n", audio.problem().c_str());
        return 1;
    }

    // The last settings; also called when Windows ends the session, which
    // does not wait for the main loop.
    auto saveSettings = [&]
    {
        // Without a settings path nothing is saved.
        if (settingsPath.empty())
            return;
        float v[kNumParameters];
        currentValues(effect, v);
        std::string problem;
        std::vector<std::string> lines = midi.settingLines();
        for (const std::string& line : tunerSettings.lines())
            lines.push_back(line);
        if (backend)
            for (const std::string& line : backend->settingLines())
                lines.push_back(line);
        // A path with a newline would break the line format, so it is not written.
        if (!cabinetFile.empty() && cabinetFile.find('\n') == std::string::npos)
            lines.push_back("cabinet_file=" + cabinetFile);
        // write sets problem on each failure, so an empty problem means makeFolder failed.
        if (!SettingsFile::makeFolder(folder) || !SettingsFile::write(settingsPath, v, problem, lines))
            std::fprintf(stderr, "zrv4-standalone: cannot save the settings to %s: %s\n",
                         settingsPath.c_str(), problem.empty() ? "no folder" : problem.c_str());
    };
    // The settings face's last line: what the device and the amplifier add.
    auto audioNote = [&]
    {
        // While audio is off the note is the off text with its hint.
        if (!audio.on())
            return audio.offNote();
        const AudioBackend::Figures f = backend->figures();
        char text[96];
        // A backend that measures its round trip reports it; one with roundTripMs at 0 shows only
        // the frames the amplifier adds.
        if (f.roundTripMs > 0.0)
            std::snprintf(text, sizeof text, "%u HZ, %u FRAMES; ROUND TRIP %.1f MS (AMPLIFIER %d FRAMES)",
                          f.rate, f.buffer, f.roundTripMs, f.latency);
        else // JACK: the server knows the round trip
            std::snprintf(text, sizeof text, "%u HZ, %u FRAMES; THE AMPLIFIER ADDS %d FRAMES", f.rate,
                          f.buffer, f.latency);
        return std::string(text);
    };
    // What the bar's MIDI lines show.
    std::string midiLines[2] = {"", ""};
    std::unique_ptr<AmpWindow> window;
    // Audio plays (at start, or once the device or server is there: the bar
    // then no longer says it is missing).
    auto audioCame = [&](bool wasMissing)
    {
        // The start line goes to stdout either way; the bar changes only when audio had been
        // missing, replacing its NO AUDIO lines.
        std::printf("zrv4-standalone: %s\n", backend->startLine().c_str());
        std::fflush(stdout);
        if (wasMissing)
        {
            midiLines[0] = "AUDIO";
            midiLines[1] = "PLAYING";
        }
    };
    // No audio: said once, and the settings face shows why and what to do.
    auto audioOff = [&]
    {
        // Printed each time audio goes off; the window, if there is one, opens its audio settings
        // with the off note.
        std::fprintf(stderr,
                     "zrv4-standalone: no audio: %s; the audio settings are open, and it is tried again "
                     "every 2 s\n",
                     audio.problem().c_str());
        std::fflush(stderr);
        midiLines[0] = "NO AUDIO";
        midiLines[1] = "SEE AUDIO SETTINGS";
        if (window)
            window->showAudioSettings(audio.offNote());
    };
    // The epoch means no clip is shown; a clip moves it two seconds ahead, and resetClip clears
    // it.
    auto clipUntil = std::chrono::steady_clock::time_point{};
    // The preset shown: the one asked for, else the one whose settings the
    // last settings (or the start) hold; "(EDITED)" only when none does.
    std::string shownPreset = presetIndex >= 0 ? presets.name(presetIndex) : "";
    // With no preset asked for, the first preset the effect matches is shown, else "Init" when the
    // start values still hold, else nothing.
    if (shownPreset.empty())
    {
        const int held = presets.matching(effect);
        shownPreset = held >= 0                               ? presets.name(held)
                      : PresetList::holds(effect, startSound) ? startSoundName
                                                              : "";
    }
    // An empty name means edited; the bar then shows no preset.
    bool edited = shownPreset.empty();
    std::printf("zrv4-standalone: %s%s\n", edited ? "edited settings" : "the preset ", shownPreset.c_str());
    std::fflush(stdout);
    auto choosePreset = [&](int i)
    {
        std::string problem;
        // On failure the shown preset and the edited flag stay as they were.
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
        // The player gets the mute flag with each change, so toggling the mute while tuning takes
        // effect at once.
        tuning = on;
        player.setTuning(tuning, tunerSettings.mute);
    };
    // One MIDI message, on this thread, through the effect's parameter path.
    auto onMidi = [&](const MidiMessage& m)
    {
        // The map gets the current Channel, which decides which channel's Gain and Volume
        // controllers 20 and 21 reach.
        const MidiMap::Action a = midi.handle(m, effect.getParameter(kChannel));
        std::string heard, did, label, value;
        // Only controller and program changes are shown or monitored; other messages return before
        // any line changes.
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
            // A learn may carry a value; a negative index means no parameter is set.
            if (a.index >= 0)
                effect.setParameter(a.index, a.value);
            break;
        case MidiMap::Action::setParameter:
        {
            effect.setParameter(a.index, a.value);
            // Setting a preset parameter marks the sound edited, except the Cabinet while it is
            // locked.
            if (FactoryPresets::isPresetParameter(a.index) &&
                !(a.index == kCabinet && effect.getParameter(kCabinetLock) == 1.0f))
                edited = true;
            char text[32];
            ParameterTable::formatValue(a.index, effect.getParameter(a.index), text, sizeof text);
            did = std::string(ParameterTable::info(a.index).name) + " " + text;
            // In the bar the value has a line of its own, the short label
            // beside the message: "CC 7=20 OUTPUT" over "-10.0 DB".
            label = ParameterTable::info(a.index).shortLabel;
            value = text;
            break;
        }
        case MidiMap::Action::selectPreset:
            // The list is reread first, so a preset saved since counts; PC 3 picks index 3, and a
            // missing one reads "no preset 4".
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
        // With a parameter, the first line joins message and short label and the second holds the
        // value; otherwise the second line says what was done.
        midiLines[0] = upper(label.empty() ? heard : heard + " " + label);
        midiLines[1] = upper(label.empty() ? did : value);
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
            // With 5 presets, previous from index 0 gives (0 + 4) % 5 = 4; a shown name not in the
            // list gives 0 for next and n - 1 for previous.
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
            // An empty folder means no settings folder exists; the save is dropped with a message.
            if (dir.empty() || !SettingsFile::makeFolder(dir))
            {
                std::fprintf(stderr, "zrv4-standalone: cannot make the preset folder %s\n", dir.c_str());
                break;
            }
            // The next free "User N".
            presets.refresh();
            std::string name;
            // The first pass only sets the name; then it counts up past each name the list holds,
            // so with "User 1" and "User 2" taken it gives "User 3".
            for (int k = 1; name.empty() || presets.find(name) >= 0; ++k)
                name = "User " + std::to_string(k);
            float v[kNumParameters];
            currentValues(effect, v);
            // A preset file holds all parameter values and no extra lines.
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
            // Only a user preset that is shown unedited is deleted; factory presets and edited
            // sounds are left alone.
            if (presets.isUser(i) && !edited)
            {
                if (SettingsFile::remove(SettingsFile::presetPath(shownPreset)))
                {
                    std::printf("zrv4-standalone: deleted the preset %s\n", shownPreset.c_str());
                    shownPreset.clear();
                    // With no preset shown, the sound counts as edited until one is chosen or
                    // saved.
                    edited = true;
                }
            }
            break;
        }
        case StatusBar::Action::resetClip:
            clipUntil = {};
            break;
        // The window handles the menu itself, so nothing is done here.
        case StatusBar::Action::menu: // the window opens its list itself
            break;
        case StatusBar::Action::tuner:
            setTuning(!tuning);
            break;
        case StatusBar::Action::mute:
            tunerSettings.mute = !tunerSettings.mute;
            // Reapplies tuning with the new mute, which the settings file keeps.
            setTuning(tuning);
            break;
        case StatusBar::Action::referenceDown:
        case StatusBar::Action::referenceUp:
            // Clamped to 430..450: up from 450 stays 450.
            tunerSettings.reference = std::max(
                430, std::min(450, tunerSettings.reference + (a == StatusBar::Action::referenceUp ? 1 : -1)));
            tuner.setReference(tunerSettings.reference);
            break;
        case StatusBar::Action::forget:
            // Forgetting applies only while learning: the target's binding is dropped and the
            // learn ends.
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

    if (options.gui)
    {
        AmpWindow::Callbacks callbacks;
        callbacks.onAction = onAction;
        // Any control moved in the window marks the sound edited.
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
#if ZRV4_WITH_IR_FILES
        callbacks.cabinetNames = [&] { return cabinetList.names(); };
        callbacks.currentCabinet = [&](int choice) { return cabinetList.current(choice); };
        // A negative choice means nothing was taken; the message, if any, is printed first.
        auto takeCabinet = [&](int choice, const std::string& message, const std::string& file)
        {
            if (!message.empty())
                std::fprintf(stderr, "zrv4-standalone: %s\n", message.c_str());
            if (choice < 0)
                return;
            if (!file.empty())
                cabinetFile = file;
            // The Cabinet holds choice divided by userCabinet(), so choice userCabinet() gives
            // 1.0.
            effect.setParameter(kCabinet,
                                static_cast<float>(choice) / static_cast<float>(ParameterTable::userCabinet()));
            // A locked cabinet is the player's, not part of the preset shown.
            if (effect.getParameter(kCabinetLock) != 1.0f)
                edited = true;
        };
        // Each callback keeps its own copy of takeCabinet, which refers to the locals through its
        // reference captures.
        callbacks.chooseCabinet = [&, takeCabinet](int entry)
        {
            std::string message, file;
            const int choice = cabinetList.choose(entry, message, &file);
            takeCabinet(choice, message, file);
        };
        callbacks.stepCabinet = [&, takeCabinet](int from, int step)
        {
            std::string message, file;
            int choice = -1;
            const int entry = cabinetList.step(from, step, choice, message, &file);
            takeCabinet(entry >= 0 ? choice : -1, message, file);
            return entry;
        };
#endif
        // The session end saves the settings directly, since it does not wait for the main loop.
        callbacks.sessionEnds = saveSettings;
        callbacks.audioChoices = [&] { return backend->choices(); };
        callbacks.applyAudio = [&](const std::vector<int>& chosen)
        {
            std::string message;
            const bool wasOn = audio.on();
            const bool applied = audio.apply(chosen, message);
            // Audio that came with this apply prints its start line; otherwise the message goes to
            // stdout on success and stderr on failure.
            if (applied && !wasOn)
                audioCame(true); // says the start line, which is the message
            else
                std::fprintf(applied ? stdout : stderr, "zrv4-standalone: %s\n", message.c_str());
            std::fflush(stdout);
            // The face shows the new note unless a change failed while audio played, which shows
            // FAILED and the message.
            return applied || !wasOn ? audioNote() : "FAILED: " + message;
        };
        callbacks.audioNote = audioNote;
        // A right-click on a control arms MIDI learn for it.
        callbacks.learn = [&](int32_t index)
        {
            midi.startLearn(index);
            // A control MIDI cannot reach leaves learning off, and the bar keeps its lines.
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
        // A window that will not open ends the program with 1, printing the audio problem as well
        // when audio failed too.
        if (!window->open(error))
        {
            if (!audio.problem().empty())
                std::fprintf(stderr, "zrv4-standalone: %s\n", audio.problem().c_str());
            std::fprintf(stderr, "zrv4-standalone: %s\n", error.c_str());
            return 1;
        }
        // The audio settings open when asked for, or when the backend has settings to offer but
        // the file held none of them.
        if (options.audioSettings || (audioLines.empty() && !backend->settingLines().empty()))
            window->showAudioSettings();
    }
    // Without a window a failed start ends the program with 1; with one the loop runs and retries
    // every two seconds.
    if (audio.start())
        audioCame(false);
    else if (!window)
    {
        std::fprintf(stderr, "zrv4-standalone: %s\n", audio.problem().c_str());
        return 1;
    }
    else
        audioOff();

    int status = 0;
    float meterDb = -120.0f;
    std::string deviceMessage;
    uint64_t blocksLogged = 0;
    for (;;)
    {
        if (quitRequested.load())
            break;
        std::string message;
        // While off the backend is not polled and counts as running, so the retry below gets its
        // turn.
        const AudioBackend::State state = audio.on() ? backend->poll(message) : AudioBackend::State::running;
        // Without a window a lost device ends the program with status 1.
        if (state == AudioBackend::State::lost && !window)
        {
            std::fprintf(stderr, "zrv4-standalone: %s; quitting\n", message.c_str());
            status = 1;
            break;
        }
        if (state == AudioBackend::State::lost)
        {
            // The message is cleared, since audioOff has reported the loss.
            audio.lose(message);
            message.clear();
            audioOff();
        }
        else if (audio.retry())
        {
            audioCame(true);
            // The face, which said what was missing, says what plays now.
            if (window)
                window->showAudioSettings(audioNote());
        }
        // A device message is printed and shown only when it differs from the last one, so a
        // message repeated each pass appears once.
        if (message != deviceMessage)
        {
            // A device that went away or came back: said once, and shown in the bar.
            deviceMessage = message;
            if (!message.empty())
            {
                std::fprintf(stderr, "zrv4-standalone: %s\n", message.c_str());
                midiLines[0] = state == AudioBackend::State::running ? "AUDIO" : "AUDIO LOST";
                midiLines[1] = upper(message.substr(0, StatusBar::lineChars));
            }
        }
        // Logged once, at the first pass after the player has counted 100 blocks.
        if (blocksLogged == 0 && player.blocks() >= 100)
        {
            // Proof for the tests (and the user) that the device delivers blocks.
            blocksLogged = player.blocks();
            std::printf("zrv4-standalone: %llu blocks processed\n",
                        static_cast<unsigned long long>(blocksLogged));
            std::fflush(stdout);
        }
        MidiMessage midiMessage;
        // All queued MIDI is handled in arrival order before the bar is drawn.
        while (player.takeMidi(midiMessage))
            onMidi(midiMessage);
        // The tuner is updated only while tuning.
        if (tuning)
            tuner.update();
        const auto now = std::chrono::steady_clock::now();
        const float peak = player.takeInputPeak();
        const float db = peak > 1e-6f ? 20.0f * std::log10(peak) : -120.0f;
        // The meter takes a new peak at once and otherwise falls 1 dB a pass: a peak of 0.5 reads
        // about -6 dB, then -7, -8.
        meterDb = std::max(db, meterDb - 1.0f); // falls 30 dB a second
        // A clip holds the indicator for two seconds from now.
        if (player.takeClip())
            clipUntil = now + std::chrono::seconds(2);
        if (window)
        {
            StatusBar::Status s;
            s.preset = edited ? "" : shownPreset;
            s.inputPeakDb = meterDb;
            s.clip = now < clipUntil;
            // While audio is off the figures are all zero and the backend is not asked for them.
            const AudioBackend::Figures f = audio.on() ? backend->figures() : AudioBackend::Figures{};
            s.audio = audio.on() ? backend->name() : "NO AUDIO";
            s.rate = f.rate;
            s.buffer = f.buffer;
            s.load = f.load;
            s.xruns = f.xruns;
            s.latency = f.latency;
            // The user cabinet shows the response's own name when one is loaded, else the table's
            // name for the choice.
            const int cabinet = ParameterTable::cabinetFor(effect.getParameter(kCabinet));
            const std::shared_ptr<const UserImpulse> user = effect.userCabinet();
            s.cabinet = cabinet == ParameterTable::userCabinet() && user ? user->name
                                                                         : ParameterTable::cabinetName(cabinet);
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
            // idle returns false once the window is closed, which ends the loop.
            if (!window->idle(s))
                break;
        }
        // MIDI wakes the loop at once; the tuner's readings come every 5 ms
        // of audio and are shown within 10 ms.
        player.waitForWork(tuning ? 10 : 30);
    }

    // The backend closes first and the window next, so the settings saved last hold the final
    // values.
    backend->close();
    window.reset();
    saveSettings();
    return status;
}

} // namespace StandaloneApp
