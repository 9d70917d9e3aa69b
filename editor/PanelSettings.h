// The player's own panel settings, kept per user in a small text file rather
// than in any host's project: $XDG_CONFIG_HOME/zrv4/panel (else
// ~/.config/zrv4/panel), on Windows %APPDATA%\ZRV4\panel. Today one line,
// "scale=N" with N 100, 150 or 200: the panel's size whatever the host says.
#pragma once

#include <string>

namespace panel_settings
{
// The file's path; empty when no folder for it is known.
std::string path();
// The scale the player chose, 0 when none: no file, no such line, or a value
// that is not an offered scale (a damaged file is read as no choice).
int readScale(const std::string& path);
// Keeps percent as the player's choice (0 forgets it: the file goes), making
// the folder when needed. The file is written under a temporary name and renamed into place,
// so a crash never leaves half of it; false when it could not be written.
bool writeScale(const std::string& path, int percent);
} // namespace panel_settings
