// The user cabinet folder, where players put impulse response files for the
// Cabinet list: $XDG_DATA_HOME/zrv4/cabinets, else
// ~/.local/share/zrv4/cabinets (%APPDATA%\ZRV4\Cabinets on Windows).
#pragma once

#include <string>
#include <vector>

namespace UserCabinetFolder
{

// Empty when none is known.
std::string path();

// Whether a file name ends in the extension of a file the reader takes
// (.wav, .wave, .aif, .aiff, .aifc, .flac, in any case). FLAC files are
// listed on Windows too, where reading one says it is not read there.
bool isAudioFileName(const std::string& name);

struct File
{
    std::string name; // without the extension
    std::string path;
};
// The audio files of a folder (not hidden ones, not folders), by path.
std::vector<File> files(const std::string& folder);

// The Cabinet list of the front ends that load files: Off, the built-in
// cabinets, the response in use by its name (`loaded`; "User IR" when
// empty), then the folder's files; a response that is one of the files
// stands at its file's place instead.
struct Entry
{
    std::string name;
    std::string path; // a file of the folder, or empty
    int choice;       // the Cabinet choice it selects
};
std::vector<Entry> entries(const std::string& folder, const std::string& loaded);
// The same list from the folder's files as read before.
std::vector<Entry> entries(const std::vector<File>& found, const std::string& loaded);
// The entry of a Cabinet choice in such a list.
int entryOf(const std::vector<Entry>& list, int choice, const std::string& loaded);

} // namespace UserCabinetFolder
