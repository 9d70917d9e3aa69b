// The per-user folders of ZRV4, the one place that knows where they are:
//   settings: $XDG_CONFIG_HOME/zrv4, else ~/.config/zrv4
//   data:     $XDG_DATA_HOME/zrv4, else ~/.local/share/zrv4
// and %APPDATA%\ZRV4 for both on Windows, as UTF-8 (read wide, so a user
// name outside the code page stays whole). Variables that do not give an
// absolute path are passed over. Empty when no folder is known.
#pragma once

#include <string>

namespace UserFolders
{
std::string settingsFolder();
std::string dataFolder();

#ifdef _WIN32
constexpr char separator = '\\';
#else
constexpr char separator = '/';
#endif

// folder + separator + name; empty when folder is.
std::string inside(const std::string& folder, const std::string& name);
} // namespace UserFolders
