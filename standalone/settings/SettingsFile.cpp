/*
 * Reads and writes the standalone's text settings files and lists the preset folder, with a
 * Windows branch on UTF-16 calls and a POSIX branch. read checks the header line, parses each
 * later line as a parameter symbol or hands it to the extra callback, and copies the values out
 * only when the whole file passed. write fills a temporary file, flushes it to disk and renames it
 * over the target.
 */
#include "standalone/settings/SettingsFile.h"

#include "files/UserFolders.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "files/WideText.h"
#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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
// Compared with the trimmed first line, so trailing spaces or a CR from Windows line ends do not
// matter.
const char* const firstLineVersion1 = "# ZRV4 settings 1";

// Strips spaces, tabs and CRs at both ends; a line of only those gives an empty string.
std::string trimmed(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return "";
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

#ifdef _WIN32
// Paths are UTF-8 strings here and UTF-16 for Windows' calls, so that a user
// name outside the code page still works.
FILE* openFile(const std::string& path, const wchar_t* mode)
{
    return _wfopen(WideText::wide(path).c_str(), mode);
}

std::string lastError()
{
    wchar_t text[256] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0,
                   text, 255, nullptr);
    std::string s = WideText::narrow(text);
    // Drops the trailing line break and full stop so that the text fits inside a longer message.
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.'))
        s.pop_back();
    return s;
}
#else
FILE* openFile(const std::string& path, const char* mode)
{
    return std::fopen(path.c_str(), mode);
}
#endif

#ifdef _WIN32
#define ZRV4_MODE(m) L##m
#else
#define ZRV4_MODE(m) m
#endif

} // namespace

namespace SettingsFile
{

std::string folder()
{
    return UserFolders::settingsFolder();
}

#ifdef _WIN32
bool makeFolder(const std::string& path)
{
    if (path.empty())
        return false;
    // Each part in turn (those that exist, or cannot be made such as "C:",
    // are passed over); the last must end up a folder.
    for (size_t at = 1; at <= path.size(); ++at)
        if (at == path.size() || path[at] == '\\' || path[at] == '/')
            CreateDirectoryW(WideText::wide(path.substr(0, at)).c_str(), nullptr);
    const DWORD attributes = GetFileAttributesW(WideText::wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
#else
bool makeFolder(const std::string& path)
{
    if (path.empty())
        return false;
    // Each prefix ending before a '/' is made in turn, starting at index 1 so that the root of an
    // absolute path is never a prefix: "/a/b" makes "/a" and then "/a/b". EEXIST is passed over,
    // so a file in the way is caught only by the final stat.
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
#endif

Result read(const std::string& path, float (&values)[kNumParameters], std::string& problem,
            const ExtraLine& extra)
{
    FILE* f = openFile(path, ZRV4_MODE("r"));
    if (f == nullptr)
    {
        // A missing file returns without touching problem; any other open failure reports errno's
        // text.
        if (errno == ENOENT)
            return Result::missing;
        problem = std::strerror(errno);
        return Result::invalid;
    }
    // Parsing goes into a copy so that values change only when the whole file is valid.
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
        // fgets stops at the buffer size without a newline; only the file's last line may lack
        // one.
        if (raw.back() != '\n' && !std::feof(f))
        {
            problem = "line " + std::to_string(lineNumber) + " is too long";
            break;
        }
        const std::string line = trimmed(raw.substr(0, raw.find('\n')));
        // The first line must be the header; any other first line sets problem, which ends the
        // loop.
        if (lineNumber == 1)
        {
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
        // The extra callback is asked only for keys that are not parameter symbols; a line without
        // '=' fails as naming no parameter.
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
        // strtod must consume the whole text, and values that are not finite or lie outside -1 to
        // 2 are refused, so "0.5x", "nan" and "3" all fail.
        if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(v) || v < -1.0 || v > 2.0)
        {
            problem = "line " + std::to_string(lineNumber) + " has no usable value";
            break;
        }
        read[index] = static_cast<float>(v);
        // A version 1 cabinet value is scaled to an index among userCabinet()-1 steps, rounded,
        // and divided by userCabinet(); with userCabinet() at 8, a value of 1.0 gives floor(7 +
        // 0.5) = 7 and then 7/8 = 0.875.
        if (version1 && index == kCabinet)
            read[index] = static_cast<float>(std::floor(v * (ParameterTable::userCabinet() - 1) + 0.5)) /
                          static_cast<float>(ParameterTable::userCabinet());
    }
    if (problem.empty() && std::ferror(f))
        problem = "it cannot be read";
    // Reached only for a file with no lines at all, since a wrong first line has already set
    // problem.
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
#ifdef _WIN32
    // The process id in the temporary name keeps two running processes from writing the same
    // temporary file.
    const std::string temporary = path + ".tmp" + std::to_string(GetCurrentProcessId());
    // Binary mode keeps Windows from turning each newline into CR LF.
    FILE* f = openFile(temporary, L"wb");
#else
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    FILE* f = openFile(temporary, "w");
#endif
    if (f == nullptr)
    {
        problem = std::strerror(errno);
        return false;
    }
    std::fprintf(f, "%s\n", firstLine);
    // Every parameter is written, not only changed ones, and %.9g gives enough digits for each
    // float to read back as the same value.
    for (int32_t i = 0; i < kNumParameters; ++i)
        std::fprintf(f, "%s=%.9g\n", ParameterTable::info(i).symbol, static_cast<double>(values[i]));
    for (const std::string& line : extraLines)
        std::fprintf(f, "%s\n", line.c_str());
#ifdef _WIN32
    // The data is forced to disk before the rename, so the file that replaces the old one is
    // complete.
    bool ok = std::fflush(f) == 0 && _commit(_fileno(f)) == 0;
#else
    bool ok = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
#endif
    if (!ok)
        problem = std::strerror(errno);
    // fclose runs even after a failed flush, and its own failure also fails the write; that
    // failure leaves problem empty, hence the generic message below.
    ok = std::fclose(f) == 0 && ok;
#ifdef _WIN32
    // Replaces the old file in one step (rename refuses an existing target).
    if (ok && !MoveFileExW(WideText::wide(temporary).c_str(), WideText::wide(path).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    {
        problem = lastError();
        ok = false;
    }
#else
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        problem = std::strerror(errno);
        ok = false;
    }
#endif
    if (!ok)
    {
        if (problem.empty())
            problem = "the file could not be completed";
        // On any failure the temporary file is deleted and the file at path is left as it was.
        remove(temporary);
    }
    return ok;
}

bool remove(const std::string& path)
{
#ifdef _WIN32
    return DeleteFileW(WideText::wide(path).c_str()) != 0;
#else
    return unlink(path.c_str()) == 0;
#endif
}

std::string keepAside(const std::string& path)
{
    const std::string aside = path + ".bad";
#ifdef _WIN32
    return MoveFileExW(WideText::wide(path).c_str(), WideText::wide(aside).c_str(), MOVEFILE_REPLACE_EXISTING)
               ? aside
               : "";
#else
    return std::rename(path.c_str(), aside.c_str()) == 0 ? aside : "";
#endif
}

bool isValidPresetName(const std::string& name)
{
    // Rejects names over 40 bytes and names starting with '.' or a space; the test below allows
    // only ASCII letters, digits, space, '-', '_' and '.'.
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
    return UserFolders::inside(folder(), "presets");
}

std::string presetPath(const std::string& name)
{
    return presetFolder() + UserFolders::separator + name + ".preset";
}

std::vector<std::string> userPresets()
{
    std::vector<std::string> names;
    const std::string suffix = ".preset";
#ifdef _WIN32
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(WideText::wide(presetFolder() + "\\*.preset").c_str(), &found);
    // No folder, or no matching file, gives an empty list.
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do
    {
        const std::string file = WideText::narrow(found.cFileName);
        // The pattern also matches longer extensions such as ".presets".
        if (file.size() > suffix.size() &&
            file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        {
            const std::string name = file.substr(0, file.size() - suffix.size());
            if (isValidPresetName(name))
                names.push_back(name);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
#else
    DIR* dir = opendir(presetFolder().c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = readdir(dir))
    {
        const std::string file = entry->d_name;
        // At least one character must come before the suffix, and names that isValidPresetName
        // refuses are passed over.
        if (file.size() > suffix.size() &&
            file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0)
        {
            const std::string name = file.substr(0, file.size() - suffix.size());
            if (isValidPresetName(name))
                names.push_back(name);
        }
    }
    closedir(dir);
#endif
    // Sorted by byte value, so capital letters come before lowercase ones.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace SettingsFile
