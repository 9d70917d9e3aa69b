#include "tools/render/RenderOptions.h"

#include "shell/FactoryPresets.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace
{
// A whole-string decimal number, or false.
bool toNumber(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end && *end == '\0' && std::isfinite(value);
}
} // namespace

std::string RenderOptions::usage(const std::string& program)
{
    return "Usage: " + program +
           " [options] [INPUT] OUTPUT\n"
           "\n"
           "Renders an audio file through the ZRV4 preamplifier plug-in, loaded from its\n"
           "module as a host loads it. INPUT is any mono or stereo file that libsndfile\n"
           "reads (WAV, AIFF, FLAC, ...); the result has its rate and channel count.\n"
           "Without INPUT a built-in guitar phrase (7 s, -12 dBFS peaks) is rendered.\n"
           "The output type follows the OUTPUT extension (.wav, .aiff, .flac, .caf, .w64).\n"
           "\n"
           "Options:\n"
           "  --set NAME=VALUE     set a parameter by name, e.g. --set \"Gain Lead=0.8\"\n"
           "  --set INDEX=VALUE    set a parameter by index 0..27, e.g. --set 0=0.5\n"
           "                       values are normalised, 0 to 1; repeat --set as needed\n"
           "  --preset NAME        start from a factory preset (--set values then apply)\n"
           "  --cabinet FILE       play an impulse response file (WAV, AIFF, FLAC) as the\n"
           "                       cabinet (Cabinet = User IR); needs the VST3 or CLAP\n"
           "                       plug-in, and takes the CLAP module next to the default one\n"
           "                       when --plugin is not given\n"
           "  --format pcm24|float sample format of the output (default pcm24)\n"
           "  --plugin PATH        the plug-in (default: " ZRV4_DEFAULT_MODULE "): a VST 2.4\n"
           "                       module, a VST3 bundle (PATH.vst3) or a CLAP module (PATH.clap)\n"
           "  --rate HZ            sample rate of the built-in phrase (default 44100)\n"
           "  --block N            frames per processing block (default 256)\n"
           "  --list-parameters    print the plug-in's parameters and defaults, then exit\n"
           "  --list-presets       print the factory presets' names, then exit\n"
           "  --quiet              no progress bar\n"
           "  --help               this text\n"
           "\n"
           "Channel: 0 Clean, 0.5 Rhythm, 1 Lead. The plug-in starts in mono mode (both\n"
           "outputs carry the processed first input); --set \"Plugin Mode=1\" processes a\n"
           "stereo file's channels separately. A mono file is fed to both inputs and\n"
           "written from the first output.\n"
           "\n"
           "Examples:\n"
           "  " +
           program +
           " --set Channel=1 --set \"Gain Lead=0.8\" lead.wav\n"
           "  " +
           program +
           " --preset \"Blues Crunch\" crunch.wav\n"
           "  " +
           program + " --set Channel=0.5 --format float di-take.wav rhythm.wav\n";
}

bool RenderOptions::take(const std::string& name, const std::string& value, std::string& error)
{
    if (name == "--preset")
    {
        preset = value;
        if (FactoryPresets::find(preset.c_str()) >= 0)
            return true;
        error = "no factory preset is called '" + preset + "' (--list-presets shows them)";
        return false;
    }
    if (name == "--set")
    {
        const size_t eq = value.rfind('=');
        if (eq == std::string::npos || eq == 0)
        {
            error = "--set wants NAME=VALUE or INDEX=VALUE, not '" + value + "'";
            return false;
        }
        Setting s{value.substr(0, eq), 0.0};
        if (!toNumber(value.substr(eq + 1), s.value))
        {
            error = "the value of '" + s.parameter + "' is not a number: '" + value.substr(eq + 1) + "'";
            return false;
        }
        if (s.value < 0.0 || s.value > 1.0)
        {
            error = "the value of '" + s.parameter + "' must lie between 0 and 1, not " + value.substr(eq + 1);
            return false;
        }
        settings.push_back(s);
        return true;
    }
    if (name == "--cabinet")
    {
        cabinet = value;
        return true;
    }
    if (name == "--plugin")
    {
        plugin = value;
        return true;
    }
    if (name == "--format")
    {
        if (value == "pcm24" || value == "float")
        {
            format = value == "pcm24" ? Format::pcm24 : Format::floating;
            return true;
        }
        error = "--format is pcm24 or float, not '" + value + "'";
        return false;
    }
    if (name == "--rate")
    {
        if (toNumber(value, rate) && rate >= 8000.0 && rate <= 384000.0)
            return true;
        error = "--rate must be a rate from 8000 to 384000 Hz, not '" + value + "'";
        return false;
    }
    // --block
    double n = 0.0;
    if (!toNumber(value, n) || n < 1.0 || n > 65536.0 || n != std::floor(n))
    {
        error = "--block must be a whole number from 1 to 65536, not '" + value + "'";
        return false;
    }
    blockSize = static_cast<int>(n);
    return true;
}

bool RenderOptions::parse(int argc, const char* const* argv, std::string& error)
{
    plugin = ZRV4_DEFAULT_MODULE;
    bool pluginGiven = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const std::string name = arg.substr(0, arg.find('='));
        if (arg == "--help" || arg == "-h")
            help = true;
        else if (arg == "--quiet" || arg == "-q")
            quiet = true;
        else if (arg == "--list-parameters")
            listParameters = true;
        else if (arg == "--list-presets")
            listPresets = true;
        else if (name == "--preset" || name == "--set" || name == "--cabinet" || name == "--format" ||
                 name == "--plugin" || name == "--rate" || name == "--block")
        {
            // --set=NAME=VALUE would be ambiguous: --set takes its argument apart.
            if (name == "--set" && arg != "--set")
            {
                error = "write --set \"NAME=VALUE\" with a space after --set";
                return false;
            }
            // --option VALUE or --option=VALUE
            std::string value;
            if (arg != name)
                value = arg.substr(name.size() + 1);
            else if (i + 1 < argc)
                value = argv[++i];
            else
            {
                error = arg + " needs a value";
                return false;
            }
            if (!take(name, value, error))
                return false;
            pluginGiven = pluginGiven || name == "--plugin";
        }
        else if (arg.size() > 1 && arg[0] == '-')
        {
            error = "unknown option " + arg;
            return false;
        }
        else
            files.push_back(arg);
    }
    // The VST 2.4 module has no cabinet: a response goes to the CLAP module.
    if (!cabinet.empty() && !pluginGiven)
        plugin = ZRV4_DEFAULT_CLAP;
    if (help || listParameters || listPresets)
        return true;
    if (files.empty())
    {
        error = "no output file given";
        return false;
    }
    if (files.size() > 2)
    {
        error = "too many file arguments (an input and an output at most)";
        return false;
    }
    if (files.size() == 2)
        input = files[0];
    output = files.back();
    return true;
}
