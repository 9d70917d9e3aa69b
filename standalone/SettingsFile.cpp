/*
 * Reads and writes the settings file and user presets as text: a header line, then symbol=value
 * lines and '#' comments, kept in a folder taken from XDG_CONFIG_HOME or HOME. read parses into a
 * copy and hands the values back only when the whole file passed, offering keys that name no
 * parameter to an ExtraLine callback. write builds a temporary file, syncs it and renames it over
 * the target. Presets are NAME.preset files in a presets subfolder; userPresets lists those whose
 * names pass isValidPresetName.
 */
#include "standalone/SettingsFile.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// Version 2 counts the player's impulse response among the cabinets;
// version 1 files are read with their cabinet moved to its new place.
const char* const firstLine = "# ZRV4 settings 2";
const char* const firstLineVersion1 = "# ZRV4 settings 1";

// Strips spaces, tabs and carriage returns from both ends, so " \tgain \r" gives "gain"; a string
// of nothing else gives an empty string.
std::string trimmed(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return "";
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

} // namespace

namespace SettingsFile
{

// Only absolute values count: a relative XDG_CONFIG_HOME falls through to HOME, and with neither
// usable the empty result tells callers that nothing can be stored.
std::string folder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return std::string(xdg) + "/zrv4";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.config/zrv4";
    return "";
}

bool makeFolder(const std::string& path)
{
    if (path.empty())
        return false;
    // Creates each prefix that ends before a slash, and then the whole path, in turn: "/a/b" makes
    // "/a", then "/a/b". A part that exists already is no error, and the final stat refuses a path
    // that exists as something other than a directory.
    for (size_t at = 1; at <= path.size(); ++at)
        if (at == path.size() || path[at] == '/')
        {
            const std::string part = path.substr(0, at);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// values supplies the result for every parameter the file leaves out, and it changes only on
// Result::loaded; the first problem found stops the reading and names its line.
Result read(const std::string& path, float (&values)[kNumParameters], std::string& problem,
            const ExtraLine& extra)
{
    FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr)
    {
        if (errno == ENOENT)
            return Result::missing;
        problem = std::strerror(errno);
        return Result::invalid;
    }
    // Parsing goes into a copy, so a file refused half way through leaves values as they were.
    float read[kNumParameters];
    std::copy(std::begin(values), std::end(values), read);
    problem.clear();
    // Room for a line with a path of the longest length.
    char buffer[4352];
    int lineNumber = 0;
    bool headed = false, version1 = false;
    while (problem.empty() && std::fgets(buffer, sizeof buffer, f) != nullptr)
    {
        ++lineNumber;
        const std::string raw = buffer;
        // A chunk without its newline is a line longer than the buffer, unless the file ends there
        // without a final newline.
        if (raw.back() != '\n' && !std::feof(f))
        {
            problem = "line " + std::to_string(lineNumber) + " is too long";
            break;
        }
        const std::string line = trimmed(raw.substr(0, raw.find('\n')));
        if (lineNumber == 1)
        {
            // The first line must be exactly one of the two headers after trimming; anything else
            // stops the reading at once.
            version1 = line == firstLineVersion1;
            headed = line == firstLine || version1;
            if (!headed)
                problem = "it is not a ZRV4 settings file";
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        const size_t eq = line.find('=');
        const int32_t index =
            eq == std::string::npos ? -1 : ParameterTable::findSymbol(trimmed(line.substr(0, eq)).c_str());
        // A key that names no parameter goes to the extra callback with its trimmed value; the
        // line fails only when the callback declines it or there is no '='.
        if (index < 0 && eq != std::string::npos && extra &&
            extra(trimmed(line.substr(0, eq)), trimmed(line.substr(eq + 1))))
            continue;
        if (index < 0)
        {
            problem = "line " + std::to_string(lineNumber) + " names no parameter";
            break;
        }
        const std::string text = trimmed(line.substr(eq + 1));
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        // The whole text must be one finite number from -1 to 2: "0.5dB" stops strtod at 'd' and
        // refuses the file, and so does an empty value.
        if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(v) || v < -1.0 || v > 2.0)
        {
            problem = "line " + std::to_string(lineNumber) + " has no usable value";
            break;
        }
        read[index] = static_cast<float>(v);
        // A version 1 value is rounded to one of userCabinet() - 1 steps and divided by
        // userCabinet(): with userCabinet() as 10, v = 1.0 gives floor(9.5) = 9, so 0.9, and no
        // version 1 value reaches 1.0.
        if (version1 && index == kCabinet)
            read[index] = static_cast<float>(std::floor(v * (ParameterTable::userCabinet() - 1) + 0.5)) /
                          static_cast<float>(ParameterTable::userCabinet());
    }
    if (problem.empty() && std::ferror(f))
        problem = "it cannot be read";
    // A file with no lines never set headed, so an empty file is invalid rather than a set of
    // defaults.
    if (problem.empty() && !headed)
        problem = "it is empty";
    std::fclose(f);
    if (!problem.empty())
        return Result::invalid;
    std::copy(std::begin(read), std::end(read), values);
    return Result::loaded;
}

bool write(const std::string& path, const float (&values)[kNumParameters], std::string& problem,
           const std::vector<std::string>& extraLines)
{
    // The temporary name carries the process id, so two running copies never write the same file;
    // the rename then replaces the target in one step, and a reader sees either the old file or
    // the whole new one.
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    FILE* f = std::fopen(temporary.c_str(), "w");
    if (f == nullptr)
    {
        problem = std::strerror(errno);
        return false;
    }
    std::fprintf(f, "%s\n", firstLine);
    for (int32_t i = 0; i < kNumParameters; ++i)
        std::fprintf(f, "%s=%.9g\n", ParameterTable::info(i).symbol, static_cast<double>(values[i]));
    for (const std::string& line : extraLines)
        std::fprintf(f, "%s\n", line.c_str());
    // The data reaches the disk before the rename; errno goes into problem here, before fclose can
    // change it.
    bool ok = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    if (!ok)
        problem = std::strerror(errno);
    // fclose runs in every case, and its own failure also fails the write.
    ok = std::fclose(f) == 0 && ok;
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        problem = std::strerror(errno);
        ok = false;
    }
    if (!ok)
    {
        if (problem.empty())
            problem = "the file could not be completed";
        // On any failure the temporary file is removed and the target stays as it was.
        unlink(temporary.c_str());
    }
    return ok;
}

// Renames a refused file to PATH.bad, replacing an older one, and returns the new name, or an
// empty string when the rename failed.
std::string keepAside(const std::string& path)
{
    const std::string aside = path + ".bad";
    return std::rename(path.c_str(), aside.c_str()) == 0 ? aside : "";
}

bool isValidPresetName(const std::string& name)
{
    // At most 40 letters, digits, spaces, '-', '_' or '.', not starting with '.' or a space, so a
    // name holds no slash and cannot be a hidden file.
    if (name.empty() || name.size() > 40 || name[0] == '.' || name[0] == ' ')
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c)
                       {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                  (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '_' || c == '.';
                       });
}

std::string presetFolder()
{
    const std::string base = folder();
    return base.empty() ? "" : base + "/presets";
}

std::string presetPath(const std::string& name)
{
    return presetFolder() + "/" + name + ".preset";
}

std::vector<std::string> userPresets()
{
    std::vector<std::string> names;
    DIR* dir = opendir(presetFolder().c_str());
    if (dir == nullptr)
        return names;
    const std::string suffix = ".preset";
    // readdir gives no order, hence the sort; a missing folder gives an empty list, and a file
    // whose stem fails isValidPresetName is left out.
    while (const dirent* entry = readdir(dir))
    {
        const std::string file = entry->d_name;
        if (file.size() > suffix.size() &&
            file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0)
        {
            const std::string name = file.substr(0, file.size() - suffix.size());
            if (isValidPresetName(name))
                names.push_back(name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace SettingsFile
