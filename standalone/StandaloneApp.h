// The standalone application on any platform: the shared command-line
// options and the request to quit; a StandaloneSession then plays, with the
// audio backend (JACK, WASAPI) and the options the platform adds.
#pragma once

#include <functional>
#include <string>

namespace StandaloneApp
{

struct Options
{
    bool gui = true;
    bool help = false;
    bool listPresets = false;
    bool midiMonitor = false;
    std::string preset;
    // An impulse response file to play as the cabinet (where files are read).
    std::string cabinet;
    // Open the audio settings face at start (it also opens at the first
    // start, before audio settings were saved, where the backend has any).
    bool audioSettings = false;
};

// The platform's options: given argv[i], returns how many arguments it took
// (1 or 2), 0 when it does not know the option, -1 with `error` when its
// value is wrong.
using PlatformOption = std::function<int(int argc, char** argv, int i, std::string& error)>;

// Parses the shared options (--help, --no-gui, --list-presets, --preset,
// --cabinet, --midi-monitor) and hands the rest to `platform`.
bool parse(int argc, char** argv, Options& options, const PlatformOption& platform, std::string& error);

// What the program does after parse(): with an error, prints it and returns
// 2; with --help, prints the platform's usage, the shared options and
// usageEnd and returns 0; else -1 (the program goes on).
int answerArguments(const Options& options, const std::string& error, const char* usage,
                    const char* usageEnd);

// Asks the main loop to stop; safe from a signal handler or another thread.
void requestQuit();
// Whether requestQuit() was called (the main loop asks every round).
bool quitRequested();

} // namespace StandaloneApp
