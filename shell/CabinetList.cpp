#include "shell/CabinetList.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <memory>

#include "cabinet/UserImpulse.h"
#include "shell/ImpulseFile.h"
#include "shell/ParameterTable.h"
#include "shell/ZRV4Effect.h"

std::string CabinetList::userFolder()
{
#if defined(_WIN32)
    const char* appData = std::getenv("APPDATA");
    return appData != nullptr && *appData != '\0' ? std::string(appData) + "\\ZRV4\\Cabinets" : std::string();
#else
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && *data == '/')
        return std::string(data) + "/zrv4/cabinets";
    const char* home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? std::string(home) + "/.local/share/zrv4/cabinets" : std::string();
#endif
}

CabinetList::CabinetList(ZRV4Effect& effect, std::string folder) : effect(effect), folder(std::move(folder)) {}

std::vector<CabinetList::Entry> CabinetList::scan()
{
    std::vector<Entry> entries;
    const int user = ParameterTable::userCabinet();
    for (int c = 0; c < user; ++c)
        entries.push_back({ParameterTable::cabinetName(c), "", c});
    std::vector<Entry> files;
    if (DIR* d = folder.empty() ? nullptr : opendir(folder.c_str()))
    {
        while (dirent* e = readdir(d))
        {
            const std::string name = e->d_name;
            if (name[0] != '.' && e->d_type != DT_DIR && ImpulseFile::isAudioFileName(name))
                files.push_back({name.substr(0, name.find_last_of('.')), folder + "/" + name, user});
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
    const std::shared_ptr<const UserImpulse> loaded = effect.userCabinet();
    const bool fromFolder =
        loaded && std::any_of(files.begin(), files.end(), [&](const Entry& f) { return f.name == loaded->name; });
    if (!fromFolder)
        entries.push_back({loaded ? loaded->name : ParameterTable::cabinetName(user), "", user});
    entries.insert(entries.end(), files.begin(), files.end());
    return entries;
}

std::vector<std::string> CabinetList::names()
{
    std::vector<std::string> names;
    for (const Entry& e : scan())
        names.push_back(e.name);
    return names;
}

int CabinetList::current(int choice)
{
    const std::vector<Entry> entries = scan();
    if (choice < ParameterTable::userCabinet())
        return choice;
    // The player's response: its own entry, or the file it came from.
    const std::shared_ptr<const UserImpulse> loaded = effect.userCabinet();
    for (size_t i = static_cast<size_t>(choice); i < entries.size(); ++i)
        if (entries[i].path.empty() || (loaded && entries[i].name == loaded->name))
            return static_cast<int>(i);
    return choice;
}

int CabinetList::choose(int entry, std::string& message, std::string* file)
{
    message.clear();
    const std::vector<Entry> entries = scan();
    if (entry < 0 || entry >= static_cast<int>(entries.size()))
    {
        message = "no such cabinet";
        return -1;
    }
    const Entry& e = entries[static_cast<size_t>(entry)];
    if (!e.path.empty())
    {
        std::shared_ptr<const UserImpulse> impulse = ImpulseFile::read(e.path, message);
        if (!impulse)
            return -1;
        effect.setUserCabinet(std::move(impulse));
        if (file != nullptr)
            *file = e.path;
    }
    return e.choice;
}
