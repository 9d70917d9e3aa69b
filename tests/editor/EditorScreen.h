// The fixture every format's editor test shares: a screen with the XTest
// extension (the test's display, or a private Xvfb for a suite that starts
// one), a parent window for the editor, clicks and drags in that window's
// coordinates followed by rounds of the host's idle, and its picture.
// A derived SetUp sets idleRound (one turn of its host's run loop) and calls
// EditorScreen::SetUp first; its TearDown closes the editor, then calls
// EditorScreen::TearDown.
#pragma once

#include "tests/MissingResource.h"
#include "tests/editor/TestScreen.h"
#include "tests/host/PrivateXServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class EditorScreen : public testing::Test
{
  protected:
    // For a suite whose clicks no other test may steal: its own X server.
    static void startPrivateServer() { privateServerRunning() = privateServer().start() ? 1 : -1; }
    static void stopPrivateServer()
    {
        privateServer().stop();
        privateServerRunning() = 0;
    }

    void SetUp() override
    {
        if (privateServerRunning() < 0)
            SKIP_OR_FAIL_WITHOUT("Xvfb (it could not be started)");
        screen = std::make_unique<TestScreen>();
        if (!screen->available())
            SKIP_OR_FAIL_WITHOUT("an X display with the XTest extension (run under xvfb-run)");
    }

    void TearDown() override
    {
        if (parent != 0 && screen)
            screen->destroyWindow(parent);
        parent = 0;
        screen.reset();
    }

    // The window the editor opens in, at (x, y) of the screen; it replaces
    // the one before.
    unsigned long makeParent(int x, int y, int width = 890, int height = 162)
    {
        if (parent != 0)
            screen->destroyWindow(parent);
        parentX = x, parentY = y, parentWidth = width, parentHeight = height;
        return parent = screen->createWindow(x, y, width, height);
    }

    // Turns of the host's run loop, with the pause its timers need.
    void idle(int rounds, const std::function<void()>& round)
    {
        for (int i = 0; i < rounds; ++i)
        {
            round();
            std::this_thread::sleep_for(idlePause);
        }
    }
    void idle(int rounds) { idle(rounds, idleRound); }
    void idle() { idle(idleRounds); }

    // A left click at (x, y) of the parent window, then idle().
    void click(int x, int y)
    {
        screen->click(parentX + x, parentY + y);
        idle();
    }

    // The button pressed at the first point (with Shift held if asked), one
    // idle round at each point on the way, released at the last, then idle().
    void drag(std::initializer_list<std::pair<int, int>> points, bool withShift = false)
    {
        const std::pair<int, int>* point = points.begin();
        screen->moveTo(parentX + point->first, parentY + point->second);
        if (withShift)
            screen->shift(true);
        screen->button(true);
        idle(1);
        for (++point; point + 1 < points.end(); ++point)
        {
            screen->moveTo(parentX + point->first, parentY + point->second);
            idle(1);
        }
        screen->moveTo(parentX + point->first, parentY + point->second);
        screen->button(false);
        if (withShift)
            screen->shift(false);
        idle();
    }

    // The parent window's pixels as 0x00RRGGBB.
    std::vector<uint32_t> grab() { return screen->grab(parent, parentWidth, parentHeight); }

    std::unique_ptr<TestScreen> screen;
    unsigned long parent = 0;
    int parentX = 0, parentY = 0, parentWidth = 890, parentHeight = 162;
    std::function<void()> idleRound = [] {};
    std::chrono::microseconds idlePause{5000};
    int idleRounds = 20; // after a click, and where a test gives no count

  private:
    static PrivateXServer& privateServer()
    {
        static PrivateXServer server;
        return server;
    }
    // 0: the test's display; 1: a private server runs; -1: it could not start.
    static int& privateServerRunning()
    {
        static int state = 0;
        return state;
    }
};

// The host layer's plug-in (VstPlugin, Vst3Plugin, ClapPlugin) with its
// editor's parent window, on a private X server. A derived SetUp calls
// HostedEditor::SetUp, returns on a fatal failure or a skip, then sets
// idleRound; the plug-in closes its editor and goes before the screen.
template <class Plugin> class HostedEditor : public EditorScreen
{
  protected:
    explicit HostedEditor(const char* path_) : path(path_) {}

    static void SetUpTestSuite() { startPrivateServer(); }
    static void TearDownTestSuite() { stopPrivateServer(); }

    void SetUp() override
    {
        EditorScreen::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        std::string message;
        plugin = Plugin::load(path, message);
        ASSERT_NE(plugin, nullptr) << message;
        makeParent(0, 0);
    }

    void TearDown() override
    {
        plugin.reset();
        EditorScreen::TearDown();
    }

    std::unique_ptr<Plugin> plugin;

  private:
    const char* path;
};
