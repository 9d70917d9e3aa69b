// The impulse response file that a plug-in's User IR plays: read and handed
// to the effect off the audio thread, its path kept for the plug-in's state.
// The path is read and written under a lock, so that a host may save the
// state on one thread while another loads a file.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/StateChunk.h"
#include "shell/ZRV4Effect.h"

class CabinetFile
{
  public:
    explicit CabinetFile(ZRV4Effect& effect) : effect(effect) {}

    // Reads path and hands its response to the effect; false, with the
    // reason in message, for a file refused, which leaves the cabinet and
    // the path as they were. A message on success says what was cut.
    bool load(const std::string& path, std::string& message);
    // A saved session's response: the file at path where it still holds the
    // samples saved, else those samples (the path kept, so that the session
    // saves it again), so that a session plays the same on a machine where
    // the file is gone or was altered. Without samples (a session from
    // before they were kept) as load(). False, with the reason in message,
    // when nothing could be used.
    bool restore(const std::string& path, std::shared_ptr<const UserImpulse> saved, std::string& message);
    // The same with the samples as saved() gave them; null, or bytes that
    // hold no response, count as none.
    bool restore(const std::string& path, const uint8_t* samples, size_t size, std::string& message)
    {
        return restore(path, samples != nullptr ? StateChunk::parseResponse(samples, size) : nullptr,
                       message);
    }
    // No file: the effect plays no response of the player's.
    void clear()
    {
        effect.setUserCabinet(nullptr);
        std::lock_guard<std::mutex> hold(lock);
        loaded.clear();
    }
    // The file in use; empty for none.
    std::string path() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return loaded;
    }
    // The file in use and its response's samples, for a state that keeps
    // them beside each other; false, with neither, when no file plays.
    bool saved(std::string& file, std::vector<uint8_t>& samples) const
    {
        file = path();
        const std::shared_ptr<const UserImpulse> response = effect.userCabinet();
        if (file.empty() || !response)
            return false;
        samples = StateChunk::writeResponse(*response);
        return true;
    }

  private:
    void take(std::shared_ptr<const UserImpulse> impulse, const std::string& path);

    ZRV4Effect& effect;
    mutable std::mutex lock;
    std::string loaded;
};
