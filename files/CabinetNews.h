// What a plug-in whose cabinet files load off the audio thread (on the
// host's worker) has to tell its host: the file in use, and why a file was
// refused. The loading thread answers each file with bytes: the path of the
// file taken, or a NUL and the reason. The audio thread keeps what is due in
// fixed room, without allocation, until the adapter has told it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CabinetNews
{
  public:
    // The longest path taken and the longest reason told, each with its NUL.
    static constexpr size_t pathRoom = 4096;
    static constexpr size_t reasonRoom = 512;

    // The loading thread's answer for a file refused: a NUL, then the reason
    // cut to fit.
    struct Refusal
    {
        explicit Refusal(const std::string& reason);
        char bytes[1 + reasonRoom] = {};
        uint32_t size = 0;
    };

    // Audio thread: a loading thread's answer, after which the file in use
    // is told again; false for an empty answer or one over pathRoom.
    bool answer(const void* data, size_t size);
    // The file in use (empty for none), where it fits, to be told.
    void playing(const std::string& path);
    // The file in use to be told again.
    void ask() { pathDue = true; }

    // What is due (null: nothing): the reason for a refusal, told first,
    // and the file in use; then told() once they went out.
    const char* reasonToTell() const { return reasonDue ? reason : nullptr; }
    const char* pathToTell() const { return pathDue ? path : nullptr; }
    void told() { pathDue = reasonDue = false; }

  private:
    char path[pathRoom] = {};
    char reason[reasonRoom] = {};
    bool pathDue = false;
    bool reasonDue = false;
};
