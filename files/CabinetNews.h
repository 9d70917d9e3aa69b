// What a plug-in whose cabinet files load off the audio thread (on the
// host's worker) has to tell its host: the file in use, and why a file was
// refused. Requests and answers pass between the threads as bytes, which the
// adapter hands on; the audio thread keeps what is due in fixed room,
// without allocation, until the adapter has told it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/CabinetFile.h"

class CabinetNews
{
  public:
    // The longest path taken and the longest reason told, each with its NUL.
    static constexpr size_t pathRoom = 4096;
    static constexpr size_t reasonRoom = 512;

    // A loading thread's answer to a request.
    struct Answer
    {
        char bytes[pathRoom];
        uint32_t size = 0;
    };
    // Loading thread: loads the file a request names (a path and its NUL,
    // within pathRoom) into file; the answer is the path of the file taken,
    // or a NUL and the reason it was refused, cut to fit. message as
    // CabinetFile::load gives it. False for a request that names no file.
    static bool load(CabinetFile& file, const void* request, size_t size, Answer& answer,
                     std::string& message);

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
