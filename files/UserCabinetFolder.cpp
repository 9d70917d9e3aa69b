#include "files/UserCabinetFolder.h"

#include <algorithm>
#include <cstdlib>
#if defined(_WIN32)
#include "files/WideText.h"
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

#include "cabinet/UserImpulse.h"
#include "files/UserFolders.h"
#include "shell/ParameterTable.h"

namespace UserCabinetFolder
{

std::string path()
{
#if defined(_WIN32)
    return UserFolders::inside(UserFolders::dataFolder(), "Cabinets");
#else
    return UserFolders::inside(UserFolders::dataFolder(), "cabinets");
#endif
}

bool isAudioFileName(const std::string& name)
{
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == "wav" || ext == "wave" || ext == "aif" || ext == "aiff" || ext == "aifc" || ext == "flac";
}

std::vector<File> files(const std::string& folder)
{
    std::vector<File> found;
    auto add = [&](const std::string& name, const std::string& full)
    {
        if (name[0] != '.' && isAudioFileName(name))
            found.push_back({UserImpulses::showableName(name.substr(0, name.find_last_of('.'))), full});
    };
#if defined(_WIN32)
    const std::wstring pattern = folder.empty() ? std::wstring() : WideText::wide(folder + "\\*");
    WIN32_FIND_DATAW e;
    HANDLE d = pattern.empty() ? INVALID_HANDLE_VALUE : FindFirstFileW(pattern.c_str(), &e);
    if (d == INVALID_HANDLE_VALUE)
        return found;
    do
    {
        if ((e.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN)) == 0)
        {
            const std::string name = WideText::narrow(e.cFileName);
            add(name, folder + "\\" + name);
        }
    } while (FindNextFileW(d, &e));
    FindClose(d);
#else
    DIR* d = folder.empty() ? nullptr : opendir(folder.c_str());
    if (d == nullptr)
        return found;
    while (dirent* e = readdir(d))
    {
        const std::string name = e->d_name;
        if (name[0] == '.' || !isAudioFileName(name))
            continue;
        const std::string full = folder + "/" + name;
        struct stat st;
        if (!(stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
            add(name, full);
    }
    closedir(d);
#endif
    std::sort(found.begin(), found.end(), [](const File& a, const File& b) { return a.path < b.path; });
    return found;
}

std::vector<Entry> entries(const std::string& folder, const std::string& loaded)
{
    return entries(files(folder), loaded);
}

std::vector<Entry> entries(const std::vector<File>& found, const std::string& loaded)
{
    std::vector<Entry> list;
    const int user = ParameterTable::userCabinet();
    for (int c = 0; c < user; ++c)
        list.push_back({ParameterTable::cabinetName(c), "", c});
    const bool fromFolder =
        !loaded.empty() && std::any_of(found.begin(), found.end(), [&](const File& f) { return f.name == loaded; });
    if (!fromFolder)
        list.push_back({loaded.empty() ? ParameterTable::cabinetName(user) : loaded, "", user});
    for (const File& f : found)
        list.push_back({f.name, f.path, user});
    return list;
}

int entryOf(const std::vector<Entry>& list, int choice, const std::string& loaded)
{
    if (choice < ParameterTable::userCabinet())
        return choice;
    for (size_t i = static_cast<size_t>(choice); i < list.size(); ++i)
        if (list[i].path.empty() || list[i].name == loaded)
            return static_cast<int>(i);
    return choice;
}

} // namespace UserCabinetFolder
