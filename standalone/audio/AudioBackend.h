// What the standalone asks of an audio backend (JACK on Linux, WASAPI on
// Windows): open the device, run the Player on its audio thread, report its
// figures and whether the device is still there. Called on the main thread.
#pragma once

#include <string>
#include <vector>

#include "standalone/audio/AudioChoice.h"

class AudioBackend
{
  public:
    struct Figures
    {
        unsigned rate = 0;
        unsigned buffer = 0; // frames a period
        float load = 0.0f;   // percent of the period spent processing
        unsigned xruns = 0;
        int latency = 0; // frames the amplifier adds
        // Input to output through the device and the amplifier, when known.
        double roundTripMs = 0.0;
    };
    enum class State
    {
        running,
        recovering, // the device went away or changed: the backend retries
        lost        // nothing more will play: the application quits, or its window waits
    };

    // A backend owns its device and audio thread: it is never copied.
    AudioBackend() = default;
    AudioBackend(const AudioBackend&) = delete;
    AudioBackend& operator=(const AudioBackend&) = delete;
    virtual ~AudioBackend() = default;
    // Opens the device and tells the player its rate; false with a message.
    // Called again after a failure or close() (the application retries).
    virtual bool open(std::string& error) = 0;
    // Starts processing (after the window opened); warnings go to stderr.
    virtual bool start(std::string& error) = 0;
    virtual void close() = 0;
    // The line printed once processing runs.
    virtual std::string startLine() const = 0;
    // Called by the main loop every round: follows latency changes and
    // device loss; `message` says what happened when the state is not running.
    virtual State poll(std::string& message) = 0;
    virtual Figures figures() const = 0;
    // What the bar shows over the figures ("JACK", "WASAPI SHARED").
    virtual std::string name() const = 0;

    // The settings face's rows; none when the backend has nothing to choose
    // (JACK: the server decides).
    virtual std::vector<AudioChoice> choices() const { return {}; }
    // Opens the device again as chosen (an index per row of choices());
    // false with a message when it could not, the old settings then play on.
    virtual bool apply(const std::vector<int>& /*chosen*/, std::string& message)
    {
        message = "nothing to choose";
        return false;
    }
    // The backend's lines in the settings file ("audio_...=..."), and reading
    // them back before open(); false for a line it does not take.
    virtual std::vector<std::string> settingLines() const { return {}; }
    virtual bool readSetting(const std::string& /*key*/, const std::string& /*value*/) { return false; }
};
