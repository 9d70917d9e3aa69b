// The Windows standalone's parts under Wine: settings files in %APPDATA%
// (a folder name outside ASCII, an existing file replaced) and its window
// (the panel pixel for pixel, the bar beside it, the close button and the
// end of the session).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "editor/AmpPanel.h"
#include "editor/PanelSettings.h"
#include "shell/ZRV4Effect.h"
#include "standalone/audio/Player.h"
#include "standalone/audio/WinMidiInput.h"
#include "standalone/midi/MidiMap.h"
#include "standalone/settings/SettingsFile.h"
#include "standalone/window/AmpWindow.h"
#include "standalone/window/SettingsFace.h"
#include "tests/standalone/DrawnWindow.h"
#include "tests/windows/ToolkitImages.h"
#include "tests/windows/Win32TestScreen.h"

namespace
{

std::string utf8(const std::wstring& w)
{
    std::string s(
        static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr)),
        '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], static_cast<int>(s.size()), nullptr, nullptr);
    s.pop_back();
    return s;
}

// Guards against writing by rename, which Windows refuses over an existing
// file (the second save would fail and the settings of the session be lost),
// and against narrow paths, which lose a user name outside the code page.
TEST(StandaloneWindows, SettingsLiveInAppDataAndAreReplacedWhole)
{
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring appData =
        std::wstring(temp) + L"zrv4-\u00e9t\u00e9-\u0436-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_EQ(_wputenv_s(L"APPDATA", appData.c_str()), 0);
    const std::string folder = SettingsFile::folder();
    EXPECT_EQ(folder, utf8(appData) + "\\ZRV4");
    ASSERT_TRUE(SettingsFile::makeFolder(SettingsFile::presetFolder()));
    // The panel's size choice lives there too, and is replaced whole.
    const std::string panel = panel_settings::path();
    EXPECT_EQ(panel, folder + "\\panel");
    for (int percent : {150, 200})
        EXPECT_TRUE(panel_settings::writeScale(panel, percent));
    EXPECT_EQ(panel_settings::readScale(panel), 200);
    EXPECT_TRUE(panel_settings::writeScale(panel, 0));

    float values[kNumParameters] = {};
    std::string problem;
    const std::string path = folder + "\\settings";
    for (float gain : {0.25f, 0.75f})
    {
        values[kGainLead] = gain;
        ASSERT_TRUE(SettingsFile::write(path, values, problem, {"tuner_reference=442"})) << problem;
    }
    float read[kNumParameters] = {};
    std::string extra;
    EXPECT_EQ(SettingsFile::read(path, read, problem,
                                 [&](const std::string& key, const std::string& value)
                                 {
                                     extra = key + "=" + value;
                                     return true;
                                 }),
              SettingsFile::Result::loaded)
        << problem;
    EXPECT_EQ(read[kGainLead], 0.75f);
    EXPECT_EQ(extra, "tuner_reference=442");

    ASSERT_TRUE(SettingsFile::write(SettingsFile::presetPath("User 1"), values, problem)) << problem;
    EXPECT_EQ(SettingsFile::userPresets(), std::vector<std::string>{"User 1"});
    EXPECT_TRUE(SettingsFile::remove(SettingsFile::presetPath("User 1")));
    EXPECT_TRUE(SettingsFile::userPresets().empty());

    // Nothing but the settings and the empty preset folder is left behind.
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((appData + L"\\ZRV4\\*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    std::vector<std::wstring> names;
    do
        names.push_back(found.cFileName);
    while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L".", L"..", L"presets", L"settings"}));
    RemoveDirectoryW((appData + L"\\ZRV4\\presets").c_str());
    DeleteFileW((appData + L"\\ZRV4\\settings").c_str());
    RemoveDirectoryW((appData + L"\\ZRV4").c_str());
    RemoveDirectoryW(appData.c_str());
}

// WinMM packs a short message's bytes into one word, status lowest, and
// says nothing of its length: a program change has one data byte, a clock
// none. Read wrongly, the bytes of the next word would be taken as data.
TEST(StandaloneWindows, WinMmShortMessagesReachTheMidiMapAsOnJack)
{
    ZRV4Effect effect;
    Tuner tuner;
    Player player(effect, tuner);
    for (unsigned long packed :
         {0x000004C0ul, 0x00007FF8ul, 0x007F50B0ul, 0x00644090ul, 0x000015B4ul, 0x003C14B4ul})
        WinMidiInput::deliver(player, packed);
    MidiMap map;
    std::vector<std::string> done;
    MidiMessage m;
    while (player.takeMidi(m))
    {
        const MidiMap::Action a = map.handle(m, effect.getParameter(kChannel));
        if (a.kind == MidiMap::Action::setParameter)
            effect.setParameter(a.index, a.value);
        done.push_back(std::to_string(m.kind) + "/" + std::to_string(m.channel) + "/" +
                       std::to_string(m.number) + "/" + std::to_string(m.value) + ":" +
                       std::to_string(a.kind) + "/" +
                       std::to_string(a.kind == MidiMap::Action::selectPreset ? a.preset : a.index));
    }
    // PC 4; the clock passes; CC 80=127 (Channel Lead); a note, not mapped;
    // on channel 5 CC 21=0 (a zero data byte is data) and CC 20=60 set the
    // Lead volume and gain.
    EXPECT_EQ(done, (std::vector<std::string>{"1/0/4/0:2/4", "0/0/80/127:1/" + std::to_string(kChannel),
                                              "2/0/64/0:0/-1", "0/4/21/0:1/" + std::to_string(kVolumeLead),
                                              "0/4/20/60:1/" + std::to_string(kGainLead)}));
    EXPECT_FLOAT_EQ(effect.getParameter(kGainLead), 60.0f / 127.0f);
}

// Opens the window in front of the others, where the tests grab it, and lets
// it draw.
testing::AssertionResult openOnTop(AmpWindow& window, const StatusBar::Status& status, HWND& top)
{
    const testing::AssertionResult opened = openWindow(window);
    if (!opened)
        return opened;
    top = reinterpret_cast<HWND>(window.windowId());
    SetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
    return idleRounds(window, status, 10);
}

void expectClientSize(HWND top, int width, int height)
{
    int w = 0, h = 0;
    ASSERT_TRUE(Win32TestScreen::clientSize(top, w, h));
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
}

// A child window's place in its top-level window's client area.
RECT placeIn(HWND top, HWND child)
{
    RECT r;
    GetWindowRect(child, &r);
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    ScreenToClient(top, &corners[0]);
    ScreenToClient(top, &corners[1]);
    return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

TEST(StandaloneWindows, WindowShowsThePanelAndTheBarAndSavesWhenTheSessionEnds)
{
    Win32TestScreen screen;
    ZRV4Effect effect;
    StatusBar::Status status;
    status.preset = "Sparkling Clean";
    status.rate = 48000;
    status.buffer = 480;
    status.inputPeakDb = -6.0f;
    status.clip = true;
    int sessionEnds = 0;
    std::vector<int> applied;
    AmpWindow::Callbacks callbacks = quietCallbacks({"Sparkling Clean"});
    callbacks.audioChoices = []
    {
        return std::vector<AudioChoice>{{"OUTPUT", {"WINDOWS DEFAULT", "Speakers (USB Audio)"}, 1},
                                        {"CHANNEL", {"1", "2"}, 0},
                                        {"MODE", {"SHARED", "EXCLUSIVE"}, 0}};
    };
    callbacks.applyAudio = [&](const std::vector<int>& chosen)
    {
        applied = chosen;
        return std::string("PLAYING");
    };
    callbacks.audioNote = [] { return std::string("48000 HZ, 480 FRAMES; ROUND TRIP 21.0 MS"); };
    callbacks.sessionEnds = [&] { ++sessionEnds; };
    AmpWindow window(effect, callbacks);
    HWND top = nullptr;
    ASSERT_TRUE(openOnTop(window, status, top));
    expectClientSize(top, expected_panel::panelWidth + StatusBar::width, expected_panel::panelHeight);
    EXPECT_EQ(Win32TestScreen::childCount(top), 2);
    // The program's icon (this test carries the same icon resource).
    EXPECT_NE(GetClassLongPtrW(top, GCLP_HICON), 0u);

    // The panel's frame at the left; the bar's frame inside its holder beside it.
    HWND panel = nullptr, bar = nullptr;
    for (HWND child = GetWindow(top, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    {
        if (placeIn(top, child).left == 0)
            panel = child;
        else
            bar = static_cast<HWND>(Win32TestScreen::firstChild(child));
    }
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(expected_panel::differingPixels(
                  screen.grab(panel, expected_panel::panelWidth, expected_panel::panelHeight),
                  expected_panel::expectedPanel(decode, false, parameterValues(effect).data())),
              0);
    const std::vector<uint32_t> barPixels = screen.grab(bar, StatusBar::width, expected_panel::panelHeight);
    auto count = [&](uint32_t colour) { return std::count(barPixels.begin(), barPixels.end(), colour); };
    EXPECT_GT(count(0xe8e0c8), 200); // text
    EXPECT_GT(count(0xf03020), 50);  // the lit clip lamp

    // The window menu's last entry opens the settings face over the panel's
    // right end; ">" on MODE then APPLY hands the backend the rows' choices.
    HMENU menu = GetSystemMenu(top, FALSE);
    ASSERT_NE(menu, nullptr);
    const UINT command = GetMenuItemID(menu, GetMenuItemCount(menu) - 1);
    SendMessageW(top, WM_SYSCOMMAND, command, 0);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(window.idle(status));
    EXPECT_EQ(Win32TestScreen::childCount(top), 3);
    // The face's frame (made again after APPLY).
    auto findFace = [&]
    {
        for (HWND child = GetWindow(top, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
            if (placeIn(top, child).left == expected_panel::panelWidth - SettingsFace::width)
                return static_cast<HWND>(Win32TestScreen::firstChild(child));
        return HWND(nullptr);
    };
    HWND face = findFace();
    ASSERT_NE(face, nullptr);
    auto faceShot = [&] { return screen.grab(face, SettingsFace::width, expected_panel::panelHeight); };
    const std::vector<uint32_t> before = faceShot();
    EXPECT_GT(std::count(before.begin(), before.end(), 0xe8e0c8u), 400); // the rows' text
    EXPECT_GT(std::count(before.begin(), before.end(), 0x8a6a28u), 500); // APPLY
    // A picture of the whole window with the face open.
    {
        std::vector<uint32_t> whole =
            screen.grab(panel, expected_panel::panelWidth, expected_panel::panelHeight);
        const std::vector<uint32_t> barShot = screen.grab(bar, StatusBar::width, expected_panel::panelHeight);
        const int w = expected_panel::panelWidth + StatusBar::width, h = expected_panel::panelHeight;
        FILE* out = std::fopen("standalone-settings-windows.ppm", "wb");
        ASSERT_NE(out, nullptr);
        std::fprintf(out, "P6 %d %d 255\n", w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const int faceX = x - (expected_panel::panelWidth - SettingsFace::width);
                const uint32_t p = x >= expected_panel::panelWidth
                                       ? barShot[y * StatusBar::width + x - expected_panel::panelWidth]
                                   : faceX >= 0 ? before[y * SettingsFace::width + faceX]
                                                : whole[y * expected_panel::panelWidth + x];
                const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                              static_cast<unsigned char>(p >> 8),
                                              static_cast<unsigned char>(p)};
                std::fwrite(rgb, 1, 3, out);
            }
        std::fclose(out);
    }
    auto clickFace = [&](int x, int y)
    {
        POINT at{x, y};
        ClientToScreen(face, &at);
        screen.click(at.x, at.y);
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(window.idle(status));
    };
    clickFace(SettingsFace::width - 16, 20 + 2 * SettingsFace::rowHeight + 6);
    EXPECT_GT(expected_panel::differingPixels(faceShot(), before), 20); // EXCLUSIVE shown
    clickFace(SettingsFace::width - 110, expected_panel::panelHeight - 12);
    EXPECT_EQ(applied, (std::vector<int>{1, 0, 1}));
    face = findFace();
    ASSERT_NE(face, nullptr);
    clickFace(SettingsFace::width - 40, expected_panel::panelHeight - 12);
    EXPECT_EQ(Win32TestScreen::childCount(top), 2);

    // Windows ends the session: the settings are saved before the message
    // returns, once; the close button ends the window's life.
    EXPECT_TRUE(SendMessageW(top, WM_QUERYENDSESSION, 0, 0));
    SendMessageW(top, WM_ENDSESSION, TRUE, 0);
    SendMessageW(top, WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(sessionEnds, 1);
    PostMessageW(top, WM_CLOSE, 0, 0);
    bool open = true;
    for (int i = 0; i < 50 && open; ++i)
        open = window.idle(status);
    EXPECT_FALSE(open);
}

// With the player's 200 % in %APPDATA%\\ZRV4\\panel the window holds the
// panel drawn at 200 % and the bar's holder at twice its width beside it.
TEST(StandaloneWindows, WindowTakesThePlayersScale)
{
    const std::string settings = panel_settings::path();
    ASSERT_FALSE(settings.empty());
    ASSERT_TRUE(panel_settings::writeScale(settings, 200));
    // The choice is forgotten however the test ends: later tests want 100 %.
    struct Forget
    {
        const std::string& path;
        ~Forget() { panel_settings::writeScale(path, 0); }
    } forget{settings};
    Win32TestScreen screen;
    ZRV4Effect effect;
    StatusBar::Status status;
    {
        AmpWindow window(effect, quietCallbacks());
        HWND top = nullptr;
        ASSERT_TRUE(openOnTop(window, status, top));
        expectClientSize(top, 2 * (AmpPanel::width + StatusBar::width), 2 * AmpPanel::height);
        HWND panel = static_cast<HWND>(Win32TestScreen::firstChild(top));
        for (HWND child = panel; child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        {
            const RECT r = placeIn(top, child);
            if (r.left == 0)
                panel = child;
            else
                EXPECT_EQ(r.right - r.left, 2 * StatusBar::width) << "the bar's holder";
        }
        EXPECT_EQ(
            expected_panel::differingPixels(
                screen.grab(panel, AmpPanel::widthAt(200), AmpPanel::heightAt(200)),
                expected_panel::expectedPanel(decode, false, parameterValues(effect).data(), -1, 0, 200)),
            0);
    }
}

} // namespace
