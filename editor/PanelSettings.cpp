#include "editor/PanelSettings.h"

#include <filesystem>
#include <fstream>

#include "files/UserFolders.h"
#include "toolkit/ModuleResources.h"

namespace panel_settings
{
std::string path()
{
    return UserFolders::inside(UserFolders::settingsFolder(), "panel");
}

int readScale(const std::string& file)
{
    if (file.empty())
        return 0;
    std::ifstream in(std::filesystem::u8path(file));
    std::string line;
    // A few short lines at most: a huge or foreign file is not read through.
    for (int n = 0; n < 64 && std::getline(in, line); ++n)
    {
        if (line.size() > 64 || line.rfind("scale=", 0) != 0)
            continue;
        const std::string value = line.substr(6);
        for (int percent : kImageScales)
            if (value == std::to_string(percent))
                return percent;
        return 0;
    }
    return 0;
}

bool writeScale(const std::string& file, int percent)
{
    if (file.empty() || (percent != 0 && !isImageScale(percent)))
        return false;
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path target = fs::u8path(file);
    // No choice is no file.
    if (percent == 0)
    {
        fs::remove(target, error);
        return !error;
    }
    fs::create_directories(target.parent_path(), error);
    const fs::path temporary = fs::u8path(file + ".new");
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << "# ZRV4 panel settings\n";
        out << "scale=" << percent << "\n";
        out.flush();
        if (!out)
        {
            fs::remove(temporary, error);
            return false;
        }
    }
    fs::rename(temporary, target, error);
    if (error)
    {
        fs::remove(temporary, error);
        return false;
    }
    return true;
}
} // namespace panel_settings
