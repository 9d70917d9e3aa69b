// Reads the player's impulse response from an audio file (WAV, AIFF, FLAC
// through libsndfile), off the audio thread, and refuses anything that is
// not a usable response with a message for the player: a folder, a FIFO or
// other non-regular file, an unreadable or empty file, one that is not
// audio, over maxBytes or maxSeconds, at a rate outside 8 to 384 kHz, with
// more than two channels, silent, holding NaN or infinite samples, or one
// that changes while it is read. A response longer than the longest used
// is cut with a fade, and the message says so.
#pragma once

#include <memory>
#include <string>

struct UserImpulse;

namespace ImpulseFile
{

constexpr long long maxBytes = 100LL * 1024 * 1024;
constexpr double maxSeconds = 20.0;

// The response, named after the file (its name without the folder and the
// extension); null with the reason in `message`. On success `message` is
// empty, or says what was cut.
std::shared_ptr<const UserImpulse> read(const std::string& path, std::string& message);

// Whether a file name ends in an extension of a file read() takes.
bool isAudioFileName(const std::string& name);

// For tests: called with the path between opening the file and reading its
// samples (null: nothing), where another program could change it.
extern void (*whileReading)(const std::string& path);

} // namespace ImpulseFile
