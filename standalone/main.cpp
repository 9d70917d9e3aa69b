// zrv4-standalone on Linux: the standalone application on a JACK server.
// See --help.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "standalone/StandaloneApp.h"
#include "standalone/StandaloneSession.h"
#include "standalone/audio/JackBackend.h"

namespace
{

// Installed for SIGINT and SIGTERM; it does nothing but StandaloneApp::requestQuit.
void onSignal(int)
{
    StandaloneApp::requestQuit();
}

// Handed to StandaloneApp::answerArguments together with usageEnd.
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
                          "  --name NAME      the JACK client's name (default ZRV4)\n";
const char* const usageEnd = "\n"
                             "The last settings are kept in $XDG_CONFIG_HOME/zrv4/settings (else\n"
                             "~/.config/zrv4/settings), user presets in its presets/ folder.\n";

// JACK's options: --input, --output, --midi-input, --no-connect, --name.
int jackOption(JackBackend::Options& o, int argc, char** argv, int i, std::string& error)
{
    // Returns 0 for an argument that is not JACK's, 1 for a flag taken alone, 2 when the next
    // argument was its value, and -1 with error set.
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    // The value is read ahead even for flags that need none; only the options below use it.
    const std::string value = hasValue ? argv[i + 1] : "";
    if (arg == "--no-connect")
    {
        o.connect = false;
        return 1;
    }
    // Returning 0 leaves the argument to StandaloneApp::parse.
    if (arg != "--midi-input" && arg != "--input" && arg != "--output" && arg != "--name")
        return 0;
    if (!hasValue)
    {
        error = arg + " needs a value";
        return -1;
    }
    if (arg == "--midi-input")
    {
        if (value.empty())
        {
            error = "--midi-input needs a port";
            return -1;
        }
        o.midiInput = value;
    }
    else if (arg == "--name")
    {
        if (value.empty())
        {
            error = "--name needs a name";
            return -1;
        }
        o.clientName = value;
    }
    else
    {
        std::vector<std::string>& list = arg == "--input" ? o.inputs : o.outputs;
        // So a third --input, or a third --output, fails here.
        if (list.size() == 2)
        {
            error = "at most two " + arg + " options";
            return -1;
        }
        // An empty PORT is taken as it is; only --midi-input and --name check for emptiness.
        list.push_back(value);
    }
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    StandaloneApp::Options options;
    JackBackend::Options jack;
    std::string error;
    // parse calls the lambda for the arguments it does not handle itself, and the lambda fills
    // jack.
    const bool parsed = StandaloneApp::parse(
        argc, argv, options,
        [&](int n, char** args, int i, std::string& e) { return jackOption(jack, n, args, i, e); }, error);
    // Checked only after a successful parse, so a parse error is not overwritten.
    if (parsed && !jack.connect && (!jack.inputs.empty() || !jack.outputs.empty()))
        error = "--no-connect and --input/--output exclude each other";
    // A result of 0 or more is the exit status, for example after --help or an error; a negative
    // one means run.
    const int answered = StandaloneApp::answerArguments(options, error, usage, usageEnd);
    if (answered >= 0)
        return answered;
    struct sigaction action;
    // Zeroing clears sa_mask and sa_flags, so SA_RESTART is not set: a blocking call that the
    // signal interrupts returns EINTR.
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A write to a closed pipe then fails with EPIPE instead of ending the process.
    signal(SIGPIPE, SIG_IGN);
    // The session builds the backend once it has its Player; jack is captured by reference and
    // lives until main returns.
    return StandaloneSession(options,
                             [&](Player& player) { return std::make_unique<JackBackend>(player, jack); })
        .run();
}
