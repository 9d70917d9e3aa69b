#include "files/UserFolders.h"

#include <cstdlib>

#if defined(_WIN32)
#include "files/WideText.h"
#endif

namespace UserFolders
{
namespace
{
#if defined(_WIN32)
std::string appData()
{
    const wchar_t* value = _wgetenv(L"APPDATA");
    return value != nullptr && *value != L'\0' ? WideText::narrow(value) + "\\ZRV4" : std::string();
}
#else
// $variable/zrv4, else ~/homeRelative/zrv4.
std::string underHome(const char* variable, const char* homeRelative)
{
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/')
        return std::string(value) + "/zrv4";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/" + homeRelative + "/zrv4";
    return "";
}
#endif
} // namespace

std::string settingsFolder()
{
#if defined(_WIN32)
    return appData();
#else
    return underHome("XDG_CONFIG_HOME", ".config");
#endif
}

std::string dataFolder()
{
#if defined(_WIN32)
    return appData();
#else
    return underHome("XDG_DATA_HOME", ".local/share");
#endif
}

std::string inside(const std::string& folder, const std::string& name)
{
    return folder.empty() ? std::string() : folder + separator + name;
}
} // namespace UserFolders
