// The Windows CLAP module's panel under Wine, embedded by the host layer into
// a top-level window of the test: one child window of the panel's size, run
// by the host's timer, and nothing left after many open/close rounds.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "tests/harness/ClapPlugin.h"
#include "tests/windows/Win32TestScreen.h"

TEST(WindowsClapEditor, EmbedsAsAChildWindowAndClosesCleanly)
{
    std::string error;
    auto plugin = ClapPlugin::load(ZRV4_CLAP_MODULE, error);
    ASSERT_NE(plugin, nullptr) << error;
    Win32TestScreen screen;
    void* parent = screen.createWindow(20, 100, 890, 162);
    ASSERT_NE(parent, nullptr);
    const auto* gui = static_cast<const clap_plugin_gui*>(plugin->extension(CLAP_EXT_GUI));
    ASSERT_NE(gui, nullptr);
    EXPECT_TRUE(gui->is_api_supported(plugin->plugin(), CLAP_WINDOW_API_WIN32, false));
    EXPECT_FALSE(gui->is_api_supported(plugin->plugin(), CLAP_WINDOW_API_X11, false));

    for (int round = 0; round < 30; ++round)
    {
        ASSERT_TRUE(plugin->openGui(parent)) << round;
        ASSERT_EQ(plugin->timerCount(), 1u) << round;
        for (int i = 0; i < 3; ++i)
        {
            screen.pump();
            plugin->fireTimers();
            Sleep(2);
        }
        ASSERT_EQ(Win32TestScreen::childCount(parent), 1) << round;
        int width = 0, height = 0;
        ASSERT_TRUE(Win32TestScreen::clientSize(Win32TestScreen::firstChild(parent), width, height));
        EXPECT_EQ(width, 890);
        EXPECT_EQ(height, 162);
        plugin->closeGui();
        screen.pump();
        ASSERT_EQ(Win32TestScreen::childCount(parent), 0) << round;
        ASSERT_EQ(plugin->timerCount(), 0u) << round;
    }
    plugin.reset();
    screen.destroyWindow(parent);
}
