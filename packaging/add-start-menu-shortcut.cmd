@echo off
rem Adds "ZRV4" to your Start menu: a shortcut to zrv4-standalone.exe in this
rem folder. Keep the folder where it will stay (for example in your
rem Documents) before running this; run it again after moving the folder.
powershell -NoProfile -ExecutionPolicy Bypass -Command "$s = (New-Object -ComObject WScript.Shell).CreateShortcut([Environment]::GetFolderPath('Programs') + '\ZRV4.lnk'); $s.TargetPath = '%~dp0zrv4-standalone.exe'; $s.WorkingDirectory = '%~dp0'; $s.IconLocation = '%~dp0zrv4-standalone.exe,0'; $s.Description = 'ZRV4 guitar preamplifier'; $s.Save()"
if errorlevel 1 (echo The shortcut could not be made.) else (echo ZRV4 is now in your Start menu.)
pause
