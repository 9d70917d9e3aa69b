// The standalone's settings files: the last settings and the user presets,
// each a small text file of "symbol=value" lines (the parameters' LV2 symbols
// and their normalised values) under a first line that names the format.
// Files are written to a temporary name in the same folder and renamed into
// place (MoveFileExW replacing the old file on Windows), so a crash or a full
// disk never leaves half a file behind.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/ParameterTable.h"

namespace SettingsFile
{

enum class Result
{
    loaded,
    missing, // no such file: nothing to report
    invalid  // unreadable, corrupt or not ours: reported and kept aside
};

// The folder of our files: $XDG_CONFIG_HOME/zrv4, else ~/.config/zrv4; on
// Windows %APPDATA%\ZRV4. Empty when none is known. Paths are UTF-8.
std::string folder();
// Makes the folder (and its parents); false when it cannot be made.
bool makeFolder(const std::string& path);

// Takes a "key=value" line that names no parameter (the standalone's own
// settings: MIDI bindings, the tuner); false when it is not valid.
using ExtraLine = std::function<bool(const std::string& key, const std::string& value)>;

// Reads a file into values. Every line must be a known symbol with a finite
// value, a line that `extra` takes, or a comment; parameters the file does
// not name keep their values in `values`. On invalid, values is untouched and
// `problem` says why (lines that extra took before may have been taken).
Result read(const std::string& path, float (&values)[kNumParameters], std::string& problem,
            const ExtraLine& extra = nullptr);
// Writes values and then the extra lines ("key=value") atomically; false with
// `problem` on failure (the old file stays).
bool write(const std::string& path, const float (&values)[kNumParameters], std::string& problem,
           const std::vector<std::string>& extraLines = {});
// Deletes a file; false when it could not be deleted.
bool remove(const std::string& path);
// Renames a bad file to PATH.bad (replacing an older one), so that it is kept
// for the user but not read again; the new name, or empty when that failed.
std::string keepAside(const std::string& path);

// User presets: PRESETS-FOLDER/NAME.preset. A name is 1 to 40 characters of
// letters, digits, space, '-', '_' and '.', not starting with '.'.
bool isValidPresetName(const std::string& name);
std::string presetFolder();
std::string presetPath(const std::string& name);
// The user presets' names, sorted.
std::vector<std::string> userPresets();

} // namespace SettingsFile
