// The audio backend as the main loop sees it: playing, or off with the
// reason (no device, no server), tried again every two seconds meanwhile.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "standalone/audio/AudioBackend.h"

class AudioLink
{
  public:
    explicit AudioLink(AudioBackend& backend) : backend(backend) {}

    bool on() const { return playing; }
    const std::string& problem() const { return why; }
    // Opens the device; false (off) with problem().
    bool open()
    {
        opened = backend.open(why);
        return opened;
    }
    // Starts what open() opened; false (off, the device closed) with problem().
    bool start()
    {
        if (!opened)
            return false;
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
        const auto now = std::chrono::steady_clock::now();
        if (playing || now < nextTry)
            return false;
        nextTry = now + std::chrono::seconds(2);
        return open() && start();
    }
    // The device or server went away for good: off with this reason.
    void lose(const std::string& reason)
    {
        backend.close();
        playing = opened = false;
        why = reason;
        nextTry = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    }
    // APPLY on the settings face: the rows chosen; while off with nothing to
    // choose (JACK), a new try at once. The face's next line is `message`.
    bool apply(const std::vector<int>& chosen, std::string& message)
    {
        if (backend.choices().empty())
        {
            const bool now = playing || (open() && start());
            message = now ? backend.startLine() : why;
            return now;
        }
        if (!backend.apply(chosen, message))
        {
            if (!playing)
                why = message;
            return false;
        }
        playing = opened = true;
        why.clear();
        return true;
    }
    // The settings face's text while off: what is missing and what to do.
    std::string offNote() const
    {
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
