#include "files/CabinetList.h"

#include <memory>

#include "cabinet/UserImpulse.h"
#include "files/ImpulseFile.h"
#include "files/UserCabinetFolder.h"
#include "shell/ParameterTable.h"
#include "shell/ZRV4Effect.h"

std::string CabinetList::userFolder()
{
    return UserCabinetFolder::path();
}

CabinetList::CabinetList(ZRV4Effect& effect, std::string folder) : effect(effect), folder(std::move(folder)) {}

std::string CabinetList::loadedName() const
{
    const std::shared_ptr<const UserImpulse> loaded = effect.userCabinet();
    return loaded ? loaded->name : std::string();
}

std::vector<std::string> CabinetList::names()
{
    files = UserCabinetFolder::files(folder);
    read = true;
    std::vector<std::string> names;
    for (const UserCabinetFolder::Entry& e : UserCabinetFolder::entries(files, loadedName()))
        names.push_back(e.name);
    return names;
}

int CabinetList::current(int choice)
{
    if (!read)
        names();
    const std::string loaded = loadedName();
    return UserCabinetFolder::entryOf(UserCabinetFolder::entries(files, loaded), choice, loaded);
}

int CabinetList::choose(int entry, std::string& message, std::string* file)
{
    message.clear();
    const std::vector<UserCabinetFolder::Entry> entries = UserCabinetFolder::entries(folder, loadedName());
    if (entry < 0 || entry >= static_cast<int>(entries.size()))
    {
        message = "no such cabinet";
        return -1;
    }
    const UserCabinetFolder::Entry& e = entries[static_cast<size_t>(entry)];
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

int CabinetList::step(int from, int step, int& choice, std::string& message, std::string* file)
{
    message.clear();
    choice = -1;
    const int count = static_cast<int>(UserCabinetFolder::entries(folder, loadedName()).size());
    if (count == 0 || step == 0)
        return -1;
    const int direction = step > 0 ? 1 : -1;
    from = from >= 0 && from < count ? from : 0;
    int entry = ((from + step) % count + count) % count;
    for (int tried = 0; tried < count && entry != from; ++tried)
    {
        std::string reason;
        choice = choose(entry, reason, file);
        if (!reason.empty())
            message += (message.empty() ? "" : "\n") + reason;
        if (choice >= 0)
            return entry;
        entry = (entry + direction + count) % count;
    }
    return -1;
}
