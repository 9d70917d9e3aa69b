#include "editor/RemoteEffectHost.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace
{

// A file's size and time of its last change; -1 for what cannot be read.
std::pair<long long, long long> stampOf(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path file = std::filesystem::u8path(path);
    const auto size = std::filesystem::file_size(file, error);
    const long long bytes = error ? -1 : static_cast<long long>(size);
    const auto changed = std::filesystem::last_write_time(file, error);
    return {bytes, error ? -1 : static_cast<long long>(changed.time_since_epoch().count())};
}

} // namespace

RemoteEffectHost::RemoteEffectHost(std::string folder) : folder(std::move(folder))
{
    for (int32_t i = 0; i < kNumParameters; ++i)
        values[i] = ParameterTable::info(i).defaultValue;
}

ShownMeters RemoteEffectHost::meters()
{
    const MeterReading& reading = meterClock.take(std::exchange(peaks, MeterPeaks{}));
    return ZRV4Effect::shownMeters(reading, values[kInputCalibration], values[kInputLevel]);
}

std::vector<UserCabinetFolder::Entry> RemoteEffectHost::entries() const
{
    return UserCabinetFolder::entries(folder, loadedName());
}

std::string RemoteEffectHost::loadedName() const
{
    const size_t slash = playing.find_last_of("/\\");
    std::string name = slash == std::string::npos ? playing : playing.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot != std::string::npos && dot > 0 ? name.substr(0, dot) : name;
}

std::vector<std::string> RemoteEffectHost::cabinetNames()
{
    if (!offersFiles)
        return EditorHost::cabinetNames();
    std::vector<std::string> names;
    for (const UserCabinetFolder::Entry& e : entries())
        names.push_back(e.name);
    return names;
}

int RemoteEffectHost::currentCabinet()
{
    const int choice = EditorHost::currentCabinet();
    return offersFiles ? UserCabinetFolder::entryOf(entries(), choice, loadedName()) : choice;
}

void RemoteEffectHost::chooseCabinet(int entry)
{
    if (!offersFiles)
        return EditorHost::chooseCabinet(entry);
    const std::vector<UserCabinetFolder::Entry> list = entries();
    if (entry < 0 || entry >= static_cast<int>(list.size()))
        return;
    const UserCabinetFolder::Entry& e = list[static_cast<size_t>(entry)];
    if (e.path.empty())
        return EditorHost::chooseCabinet(e.choice);
    sent.push_back({e.path, e.choice, 0, entry});
    sendCabinetFile(e.path);
}

int RemoteEffectHost::stepCabinet(int step)
{
    if (!offersFiles)
        return EditorHost::stepCabinet(step);
    const std::vector<UserCabinetFolder::Entry> list = entries();
    const int count = static_cast<int>(list.size());
    const int current = currentCabinet();
    const int from = current >= 0 && current < count ? current : 0;
    return count > 0 && step != 0 ? stepFrom(list, from, from, step) : -1;
}

int RemoteEffectHost::stepFrom(const std::vector<UserCabinetFolder::Entry>& list, int origin, int at,
                               int step)
{
    const int count = static_cast<int>(list.size());
    const int direction = step > 0 ? 1 : -1;
    int entry = ((at + step) % count + count) % count;
    const auto seenRefused = [this](const std::string& path)
    {
        const auto r = refused.find(path);
        return r != refused.end() && r->second == stampOf(path);
    };
    while (entry != origin && seenRefused(list[static_cast<size_t>(entry)].path))
        entry = (entry + direction + count) % count;
    if (entry == origin)
        return -1;
    const UserCabinetFolder::Entry& e = list[static_cast<size_t>(entry)];
    if (e.path.empty())
    {
        EditorHost::chooseCabinet(e.choice);
        return entry;
    }
    sent.push_back({e.path, e.choice, direction, origin});
    sendCabinetFile(e.path);
    return -1;
}

void RemoteEffectHost::fileInUse(const std::string& path)
{
    playing = path;
    // Answers come in the order the files went, but an effect may answer
    // two at once with the last: the file named is taken, those sent before
    // it are left unjudged. Another file named answers the oldest: refused.
    const auto taken = std::find_if(sent.begin(), sent.end(), [&](const Sent& s) { return s.path == path; });
    if (taken != sent.end())
    {
        const int choice = taken->choice;
        refused.erase(path);
        sent.erase(sent.begin(), taken + 1);
        EditorHost::chooseCabinet(choice);
        return;
    }
    if (sent.empty())
        return;
    const Sent first = sent.front();
    sent.pop_front();
    refused[first.path] = stampOf(first.path);
    if (first.step == 0 || !sent.empty())
        return;
    // The arrow goes on from the refused file, in the list as it is now.
    const std::vector<UserCabinetFolder::Entry> list = entries();
    const auto at = std::find_if(list.begin(), list.end(),
                                 [&](const UserCabinetFolder::Entry& e) { return e.path == first.path; });
    if (at != list.end() && first.origin < static_cast<int>(list.size()))
        stepFrom(list, first.origin, static_cast<int>(at - list.begin()), first.step);
}
