// zrv4-standalone.exe: the standalone application on Windows, with WASAPI
// audio and WinMM MIDI. See --help. A GUI program: started from a console it
// writes its messages there, and Ctrl-C, closing the console, logging off and
// shutting down save the settings and quit.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "files/WideText.h"
#include "standalone/StandaloneApp.h"
#include "standalone/StandaloneSession.h"
#include "standalone/audio/WasapiBackend.h"
#include "standalone/audio/WinMidiInput.h"

namespace
{

// Handed to StandaloneApp::answerArguments together with usageEnd.
const char* const usage = "Usage: zrv4-standalone [options]\n"
                          "\n"
                          "The ZRV4 guitar preamplifier as a Windows program, with its panel and a\n"
                          "bar for presets, the input meter, the audio state, a tuner and MIDI. It\n"
                          "plays through Windows' default audio devices in shared mode (WASAPI) and\n"
                          "listens to the first MIDI input.\n"
                          "\n"
                          "Options:\n"
                          "  --list-devices     print the audio and MIDI devices, then exit\n"
                          "  --audio-settings   open the audio settings at start (they also open at\n"
                          "                     the first start; later from the window menu)\n"
                          "  --output-device NAME  play through the output whose name holds NAME\n"
                          "  --input-device NAME   record from the input whose name holds NAME\n"
                          "  --input-channel N  the input channel the guitar is on (from 1; the next\n"
                          "                     one is the second input in stereo)\n"
                          "  --rate HZ          the sample rate (default: the device's)\n"
                          "  --buffer FRAMES    the period (exclusive mode; shared mode where the\n"
                          "                     device offers shorter ones)\n"
                          "  --exclusive        exclusive mode: lower latency, the device is ours alone\n"
                          "  --midi-input NAME  listen to the MIDI input whose name holds NAME\n"
                          "  --no-midi          open no MIDI input\n";
const char* const usageEnd = "\n"
                             "The last settings are kept in %APPDATA%\\ZRV4\\settings, user presets in\n"
                             "its presets folder.\n";

// Set once the settings are saved: the console handler waits for it, since
// Windows ends the process when the handler returns.
HANDLE finished = nullptr;

// Called by Windows on a thread of its own; finished is already created when the handler is
// installed. If the settings are not saved within 5000 ms, it returns anyway.
BOOL WINAPI onConsole(DWORD)
{
    StandaloneApp::requestQuit();
    WaitForSingleObject(finished, 5000);
    return TRUE;
}

// Base 10, and the whole text must be a number within [low, high]: "48000" for --rate passes,
// "48k" stops at 'k' and fails, and an overflowing text gives LONG_MAX, which fails the range
// check.
bool number(const std::string& text, long low, long high, long& value)
{
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && value >= low && value <= high;
}

// Same results as the JACK options: 0 not ours, 1 a flag alone, 2 the flag and its value, -1 with
// error set. Every audio option also records its settings key in o.given, so a saved setting does
// not override it.
int windowsOption(WasapiBackend::Options& o, StandaloneApp::Options& app, bool& list, int argc, char** argv,
                  int i, std::string& error)
{
    const std::string arg = argv[i];
    // An option of the app, not of the audio, so it records nothing in given.
    if (arg == "--audio-settings")
        app.audioSettings = true;
    else if (arg == "--exclusive")
    {
        o.exclusive = true;
        o.given.push_back("audio_exclusive");
    }
    else if (arg == "--no-midi")
    {
        o.midi = false;
        o.given.push_back("audio_midi");
    }
    else if (arg == "--list-devices")
        list = true;
    else if (arg == "--output-device" || arg == "--input-device" || arg == "--midi-input" ||
             arg == "--input-channel" || arg == "--rate" || arg == "--buffer")
    {
        // An empty value is refused as a missing one.
        if (i + 1 >= argc || argv[i + 1][0] == '\0')
        {
            error = arg + " needs a value";
            return -1;
        }
        const std::string value = argv[i + 1];
        long n = 0;
        // A number out of range, or text that is not a number, falls through to the else branch:
        // "--input-channel 33" gives "--input-channel 33 is not a usable value".
        if (arg == "--output-device")
            o.outputDevice = value;
        else if (arg == "--input-device")
            o.inputDevice = value;
        else if (arg == "--midi-input")
            o.midiInput = value;
        else if (arg == "--input-channel" && number(value, 1, 32, n))
            o.inputChannel = static_cast<int>(n);
        else if (arg == "--rate" && number(value, 8000, 384000, n))
            o.rate = static_cast<unsigned>(n);
        else if (arg == "--buffer" && number(value, 16, 8192, n))
            o.buffer = static_cast<unsigned>(n);
        else
        {
            error = arg + " " + value + " is not a usable value";
            return -1;
        }
        // The keys of the settings file; --midi-input and --no-midi both record "audio_midi".
        const char* key = arg == "--output-device"   ? "audio_output"
                          : arg == "--input-device"  ? "audio_input"
                          : arg == "--midi-input"    ? "audio_midi"
                          : arg == "--input-channel" ? "audio_input_channel"
                          : arg == "--rate"          ? "audio_rate"
                                                     : "audio_buffer";
        o.given.push_back(key);
        return 2;
    }
    else
        return 0;
    // The flags above take no value, so one argument is consumed.
    return 1;
}

// A console to write to: the one the program was started from, unless the
// output already goes somewhere (a file, a pipe).
void attachConsole()
{
    // Output that already goes to a file or a pipe is kept; an invalid or unattached handle gives
    // FILE_TYPE_UNKNOWN and falls through.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN)
        return;
    // A GUI program gets no console of its own; reopening stdout and stderr on CONOUT$ sends
    // printf's output to the parent's console.
    if (AttachConsole(ATTACH_PARENT_PROCESS))
    {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
}

// Windows would otherwise stretch the window's bitmap on a scaled monitor,
// blurred; declared aware of each monitor's DPI, the panel draws itself at
// 150 or 200 % from that monitor's DPI.
void declareDpiAwareness()
{
    using SetContext = BOOL(WINAPI*)(HANDLE);
    // Looked up at run time, so the program still starts where the function does not exist;
    // SetProcessDPIAware is then the fallback.
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const auto setContext = user32 != nullptr ? reinterpret_cast<SetContext>(reinterpret_cast<void*>(
                                                    GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
                                              : nullptr;
    // -4: per monitor, version 2 (Windows 10 1703 and later).
    if (setContext == nullptr || !setContext(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4))))
        SetProcessDPIAware();
}

} // namespace

int main()
{
    // Set before any window exists, since the awareness applies from then on.
    declareDpiAwareness();
    // Before parsing, so the help text and argument errors reach the console.
    attachConsole();
    // The arguments as UTF-8, whatever the code page.
    int argc = 0;
    // argv points into the strings of args, so args must outlive it; the final nullptr stands as
    // argv[argc].
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(WideText::narrow(wide[i]));
    // The wide array is no longer needed once every argument has been copied.
    LocalFree(wide);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);

    StandaloneApp::Options options;
    WasapiBackend::Options audio;
    bool listDevices = false;
    std::string error;
    // parse's result is not kept: any failure is left in error for answerArguments.
    StandaloneApp::parse(
        argc, argv.data(), options,
        [&](int n, char** a, int i, std::string& e)
        { return windowsOption(audio, options, listDevices, n, a, i, e); },
        error);
    const int answered = StandaloneApp::answerArguments(options, error, usage, usageEnd);
    if (answered >= 0)
        return answered;
    if (listDevices)
    {
        // WASAPI's device listing needs COM; it is set up only for the listing, since elsewhere
        // COM stays inside the backend.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        const std::vector<WasapiBackend::Device> devices = WasapiBackend::devices();
        const std::vector<std::string> midi = WinMidiInput::devices();
        for (const WasapiBackend::Device& d : devices)
            std::printf("%s %s%s\n", d.output ? "output" : "input ", d.name.c_str(),
                        d.isDefault ? "  (default)" : "");
        for (const std::string& name : midi)
            std::printf("midi   %s\n", name.c_str());
        // An empty list would look like a failure to run.
        if (devices.empty() && midi.empty())
            std::printf("no audio or MIDI device was found\n");
        CoUninitialize();
        return 0;
    }
    // Manual reset and initially unsignalled: a handler that waits before the session ends keeps
    // waiting until SetEvent.
    finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsole, TRUE);
    const int status =
        StandaloneSession(options, [&](Player& player)
                          { return std::unique_ptr<AudioBackend>(new WasapiBackend(player, audio)); })
            .run();
    // Flushed before finished is set, since once the console handler returns Windows may end the
    // process.
    std::fflush(stdout);
    std::fflush(stderr);
    SetEvent(finished);
    return status;
}
