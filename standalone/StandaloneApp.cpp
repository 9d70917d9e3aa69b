#include "standalone/StandaloneApp.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace
{

// Lock-free, so a signal handler may set it.
std::atomic<bool> quitAsked{false};

} // namespace

namespace StandaloneApp
{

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
    quitAsked.store(true);
}

bool parse(int argc, char** argv, Options& o, const PlatformOption& platform, std::string& error)
{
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
            const int taken = platform ? platform(argc, argv, i, error) : 0;
            if (taken < 0)
                return false;
            if (taken == 0)
            {
                error = "unknown argument " + arg;
                return false;
            }
            i += taken - 1;
        }
    }
    return true;
}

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

bool quitRequested()
{
    return quitAsked.load();
}

} // namespace StandaloneApp
