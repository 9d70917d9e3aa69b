// The panel on its own, linked without any plug-in format, as a new front end
// would use it: its window and event descriptor, values read from the host
// link, edits reported to it, the knob mode, and what it answers while closed.
#include <gtest/gtest.h>

#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "editor/AmpPanel.h"
#include "editor/CabinetSelector.h"
#include "editor/PanelLayout.h"
#include "editor/PanelSettings.h"
#include "tests/MissingResource.h"
#include "tests/editor/DecodedResource.h"
#include "tests/editor/ExpectedPanel.h"
#include "tests/editor/TestScreen.h"
#include "tests/host/PrivateXServer.h"
#include "toolkit/CControl.h"
#include "toolkit/CHorizontalSwitch.h"

namespace
{
constexpr int originX = 20;
constexpr int originY = 100;

struct RecordingHost : EditorHost
{
    float values[kNumParameters] = {};
    std::vector<std::string> calls;

    float getParameter(int32_t index) override { return index >= 0 && index < kNumParameters ? values[index] : 0.0f; }
    void beginEdit(int32_t index) override { calls.push_back("begin " + std::to_string(index)); }
    void performEdit(int32_t index, float value) override
    {
        calls.push_back("edit " + std::to_string(index) + " " + std::to_string(value));
    }
    void endEdit(int32_t index) override { calls.push_back("end " + std::to_string(index)); }
    void controlContextRequested(int32_t index) override
    {
        calls.push_back("context " + std::to_string(index));
    }
    bool offersParameter(int32_t index) override
    {
        return ParameterTable::isValid(index) && (hasGate || (index != kGate && index != kGateRelease));
    }
    bool gateClosed() override { return closed; }
    bool hasMeters() override { return metered; }
    ShownMeters meters() override { return shownMeters; }
    bool metered = false;
    ShownMeters shownMeters;
    bool hasGate = true;
    bool closed = false;
    void panelResized(int width, int height) override
    {
        calls.push_back("resized " + std::to_string(width) + " " + std::to_string(height));
    }
};

void expectClosed(const AmpPanel& panel)
{
    EXPECT_FALSE(panel.isOpen());
    EXPECT_EQ(panel.platformWindow(), nullptr);
    EXPECT_EQ(panel.eventFd(), -1);
    EXPECT_EQ(panel.getControl(kGainClean), nullptr);
}

TEST(Panel, WindowEventsValuesEditsAndKnobModeThroughItsOwnInterface)
{
    TestScreen screen;
    if (!screen.available())
        SKIP_OR_FAIL_WITHOUT("an X display with the XTest extension (run under xvfb-run)");
    RecordingHost host;
    host.values[kGainClean] = 1.0f;
    AmpPanel panel(host);
    expectClosed(panel);
    EXPECT_FALSE(panel.setKnobMode(3));
    EXPECT_EQ(panel.getKnobMode(), kLinearKnob);
    EXPECT_TRUE(panel.setKnobMode(kCircularKnob));
    EXPECT_EQ(panel.getKnobMode(), kCircularKnob);

    const unsigned long parent = screen.createWindow(originX, originY, AmpPanel::width, AmpPanel::height);
    ASSERT_TRUE(panel.open(reinterpret_cast<void*>(parent)));
    EXPECT_TRUE(panel.isOpen());
    EXPECT_NE(panel.platformWindow(), nullptr);
    ASSERT_NE(panel.getControl(kGainClean), nullptr);
    EXPECT_EQ(panel.getControl(kGainClean)->getValue(), 1.0f);
    host.values[kGainClean] = 0.25f;
    // A selector lights the setting that plays: Oversampling near either end
    // of 0..1 is 4x, Channel just below 0.75 Rhythm.
    const auto lamp = [&](int32_t index)
    { return static_cast<const CHorizontalSwitch*>(panel.getControl(index))->getShownImage(); };
    for (float v : {0.2f, 0.8f})
    {
        host.values[kOversampling] = v;
        host.values[kChannel] = std::nextafter(0.75f, 0.0f);
        panel.idle();
        EXPECT_EQ(lamp(kOversampling), 1) << v;
        EXPECT_EQ(lamp(kChannel), 1) << v;
    }
    panel.idle();
    EXPECT_EQ(panel.getControl(kGainClean)->getValue(), 0.25f);

    // A run loop waiting on the descriptor wakes for a click and hands it to
    // the panel by idling: the channel selector's right lamp selects Lead.
    const int fd = panel.eventFd();
    ASSERT_GE(fd, 0);
    struct stat status;
    ASSERT_EQ(fstat(fd, &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    screen.click(originX + 215 + 400, originY + 78);
    pollfd wait = {fd, POLLIN, 0};
    EXPECT_EQ(poll(&wait, 1, 2000), 1);
    panel.idle();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin 0", "edit 0 1.000000", "end 0"}));

    panel.close();
    expectClosed(panel);
    panel.close();
    panel.idle();
    // A parent window that does not exist: no panel, and the caller is told.
    EXPECT_FALSE(panel.open(reinterpret_cast<void*>(uintptr_t{0x7ffff0})));
    expectClosed(panel);
    screen.destroyWindow(parent);
}
// Idles the panel as a run loop would, waking for its events, until the host
// heard the end of a gesture (or a generous number of rounds passed).
void idleUntilGestureEnds(AmpPanel& panel, const RecordingHost& host)
{
    for (int round = 0; round < 50; ++round)
    {
        pollfd wait = {panel.eventFd(), POLLIN, 0};
        poll(&wait, 1, 100);
        panel.idle();
        if (!host.calls.empty() && host.calls.back().rfind("end ", 0) == 0)
            return;
    }
}

// At each scale the window has the scaled size and shows both faces as
// composited from that scale's images at the layout table's places scaled;
// each control takes the mouse at its scaled place, and a knob moves a
// quarter of its travel for 50 panel pixels dragged, whatever the scale.
TEST(Panel, EveryScaleShowsItsFacesAndTakesTheMouseAtScaledPlaces)
{
    using namespace panel_layout;
    TestScreen screen;
    if (!screen.available())
        SKIP_OR_FAIL_WITHOUT("an X display with the XTest extension (run under xvfb-run)");
    if (screen.width() < originX + AmpPanel::widthAt(200))
        SKIP_OR_FAIL_WITHOUT("a screen 1800 pixels wide (xvfb-run -s \"-screen 0 2560x1440x24\")");
    for (const int percent : {100, 150, 200})
    {
        SCOPED_TRACE(percent);
        RecordingHost host;
        for (const Control& c : controls)
            host.values[c.index] = c.strip == knob ? 0.5f : 0.0f;
        AmpPanel panel(host);
        EXPECT_FALSE(panel.setScale(percent + 1));
        const int w = expected_panel::panelWidthAt(percent), h = expected_panel::panelHeightAt(percent);
        const unsigned long parent = screen.createWindow(originX, originY, w, h);
        // Opened at 100 %, the window takes the scale in place.
        ASSERT_TRUE(panel.setScale(100));
        ASSERT_TRUE(panel.open(reinterpret_cast<void*>(parent)));
        void* const window = panel.platformWindow();
        ASSERT_TRUE(panel.setScale(percent));
        EXPECT_EQ(panel.platformWindow(), window);
        EXPECT_EQ(panel.viewWidth(), w);
        EXPECT_EQ(panel.viewHeight(), h);
        for (const bool back : {false, true})
        {
            host.values[kPanelView] = back ? 1.0f : 0.0f;
            panel.idle();
            const std::vector<uint32_t> shot = screen.grab(parent, w, h);
            std::vector<uint32_t> expected =
                expected_panel::expectedPanel(decodeResource, back, host.values, -1, 0, percent);
            if (back)
            {
                expected_panel::addCabinetSelector(expected, decodeResource, "OFF", "", percent);
                expected_panel::addGate(expected, decodeResource, host.values, false, percent);
            }
            EXPECT_EQ(expected_panel::differingPixels(shot, expected), 0) << (back ? "back" : "front");
            if (percent == 200)
                writePng(back ? "panel-back-200.png" : "panel-front-200.png", shot, w, h);

            for (const Control& c : controls)
            {
                if (!isOnFace(c, back) || (c.index == kPanelView && back))
                    continue;
                SCOPED_TRACE(c.index);
                const expected_panel::Image strip = decodeResource(scaledResourceId(c.strip, percent));
                const int left = originX + static_cast<int>(scaledLength(c.x, percent));
                const int top = originY + static_cast<int>(scaledLength(c.y, percent));
                const int middle = top + strip.height / subImagesOf(c.strip) / 2;
                host.calls.clear();
                if (c.strip == knob)
                {
                    const int centre = left + strip.width / 2;
                    screen.moveTo(centre, middle);
                    screen.button(true);
                    screen.moveTo(centre, middle - static_cast<int>(scaledLength(50, percent)));
                    screen.button(false);
                }
                else
                {
                    // The last position of a selector; any place of a switch (the
                    // arrow is tried on the front only, where it is off).
                    screen.click(left + strip.width * 5 / 6, middle);
                }
                idleUntilGestureEnds(panel, host);
                const std::string index = std::to_string(c.index);
                ASSERT_GE(host.calls.size(), 3u);
                EXPECT_EQ(host.calls.front(), "begin " + index);
                // A knob a quarter up, a switch on, a selector at its last place,
                // the cabinet selector one step on from Off.
                const std::string oneStep = " " + std::to_string(1.0f / ParameterTable::stepCount(kCabinet));
                const std::string value =
                    c.strip == knob ? " 0.750000" : (c.strip == cabinetSelector ? oneStep : " 1.000000");
                EXPECT_EQ(host.calls[host.calls.size() - 2], "edit " + index + value);
                EXPECT_EQ(host.calls.back(), "end " + index);
            }
        }
        panel.close();
        screen.destroyWindow(parent);
    }
}

// On the back face the cabinet selector letters the host's cabinet in use;
// its arrows step through the list, wrapping at both ends; the switch beside
// it locks the cabinet.
TEST(Panel, CabinetSelectorShowsTheCabinetInUseAndSteps)
{
    TestScreen screen;
    if (!screen.available())
        SKIP_OR_FAIL_WITHOUT("an X display with the XTest extension (run under xvfb-run)");
    RecordingHost host;
    host.values[kPanelView] = 1.0f;
    const float step = 1.0f / static_cast<float>(ParameterTable::userCabinet());
    host.values[kCabinet] = 4.0f * step; // the last built-in cabinet
    AmpPanel panel(host);
    const unsigned long parent = screen.createWindow(originX, originY, AmpPanel::width, AmpPanel::height);
    ASSERT_TRUE(panel.open(reinterpret_cast<void*>(parent)));
    ASSERT_NE(panel.getCabinetSelector(), nullptr);
    for (int i = 0; i < 3; ++i)
        panel.idle();
    std::vector<uint32_t> expected = expected_panel::expectedPanel(decodeResource, true, host.values);
    expected_panel::addCabinetSelector(expected, decodeResource, "4X12 CLOSED BACK", "OFF AXIS");
    expected_panel::addGate(expected, decodeResource, host.values);
    EXPECT_EQ(expected_panel::differingPixels(screen.grab(parent, AmpPanel::width, AmpPanel::height), expected), 0);

    const panel_layout::Control& row = *panel_layout::controlOf(kCabinet);
    auto clickAt = [&](int x)
    {
        host.calls.clear();
        screen.click(originX + static_cast<int>(row.x) + x, originY + static_cast<int>(row.y) + 32);
        for (int i = 0; i < 3; ++i)
            panel.idle();
    };
    host.values[kCabinet] = 1.0f; // the player's response, the last choice
    clickAt(120); // next after the last: Off
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin 28", "edit 28 0.000000", "end 28"}));
    host.values[kCabinet] = 0.0f;
    clickAt(5); // previous before Off: the last again
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin 28", "edit 28 1.000000", "end 28"}));
    host.values[kCabinet] = step;
    clickAt(60); // the middle steps on
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin 28", "edit 28 0.400000", "end 28"}));
    // The name follows the host's value.
    host.values[kCabinet] = 2.0f * step;
    panel.idle();
    EXPECT_EQ(panel.getCabinetSelector()->getName(), "2x12 Open Back");
    // The lock switch beside it switches Cabinet Lock and shows it.
    const panel_layout::Control& lock = *panel_layout::controlOf(kCabinetLock);
    host.calls.clear();
    screen.click(originX + static_cast<int>(lock.x) + 11, originY + static_cast<int>(lock.y) + 14);
    for (int i = 0; i < 3; ++i)
        panel.idle();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin 29", "edit 29 1.000000", "end 29"}));
    host.values[kCabinetLock] = 1.0f;
    panel.idle();
    expected = expected_panel::expectedPanel(decodeResource, true, host.values);
    expected_panel::addCabinetSelector(expected, decodeResource, "2X12 OPEN BACK", "", 100, true);
    expected_panel::addGate(expected, decodeResource, host.values);
    EXPECT_EQ(expected_panel::differingPixels(screen.grab(parent, AmpPanel::width, AmpPanel::height), expected), 0);

    // A name too long for two lines ends in "..".
    const NameLines lines = splitName("my own cabinet from the studio, mic 3", 17);
    EXPECT_EQ(lines.first, "MY OWN CABINET");
    EXPECT_EQ(lines.second, "FROM THE STUDIO..");
    panel.close();
    screen.destroyWindow(parent);
}
// A file refused: the host's reason shows in the cabinet window, its lead
// only, in the window's three lines; it goes after a few seconds (the test
// idles the panel until then) and the name is shown again.
TEST(Panel, CabinetWindowShowsWhyAFileWasRefusedForAFewSeconds)
{
    TestScreen screen;
    if (!screen.available())
        SKIP_OR_FAIL_WITHOUT("an X display with the XTest extension (run under xvfb-run)");
    struct RefusingHost : RecordingHost
    {
        std::string notice;
        std::string takeCabinetNotice() override { return std::exchange(notice, {}); }
    } host;
    host.values[kPanelView] = 1.0f;
    AmpPanel panel(host);
    const unsigned long parent = screen.createWindow(originX, originY, AmpPanel::width, AmpPanel::height);
    ASSERT_TRUE(panel.open(reinterpret_cast<void*>(parent)));
    host.notice = "\"my broken cabinet\" is damaged or cut short: its \"data\" chunk runs past the end";
    for (int i = 0; i < 3; ++i)
        panel.idle();
    const std::vector<std::string> lines = {"\"MY BROKEN", "CABINET\" IS", "DAMAGED OR CUT.."};
    EXPECT_EQ(panel.getCabinetSelector()->shownLines(), lines);
    std::vector<uint32_t> expected = expected_panel::expectedPanel(decodeResource, true, host.values);
    expected_panel::addCabinetLines(expected, decodeResource, lines);
    expected_panel::addGate(expected, decodeResource, host.values);
    EXPECT_EQ(
        expected_panel::differingPixels(screen.grab(parent, AmpPanel::width, AmpPanel::height), expected), 0);

    // Bounded only so that a notice that never goes fails rather than hangs.
    for (int i = 0; i < 3000 && !panel.getCabinetSelector()->getNotice().empty(); ++i)
    {
        panel.idle();
        usleep(10000);
    }
    ASSERT_TRUE(panel.getCabinetSelector()->getNotice().empty()) << "the notice goes";
    panel.idle();
    expected = expected_panel::expectedPanel(decodeResource, true, host.values);
    expected_panel::addCabinetSelector(expected, decodeResource, "OFF");
    expected_panel::addGate(expected, decodeResource, host.values);
    EXPECT_EQ(
        expected_panel::differingPixels(screen.grab(parent, AmpPanel::width, AmpPanel::height), expected), 0);
    panel.close();
    screen.destroyWindow(parent);
}

// The meters on the back face at 200 %: lamps lit up to the peak in 3 dB
// steps, the clip lamp, the input's volts and the level check in the readout;
// without calibration the readout shows dBFS. A host without meters shows none.
TEST(Panel, MetersShowTheHostsReadingOnTheBackFace)
{
    TestScreen screen;
    if (!screen.available())
        SKIP_OR_FAIL_WITHOUT("an X display with the XTest extension (run under xvfb-run)");
    const unsigned long parent = screen.createWindow(originX, originY, AmpPanel::widthAt(200), AmpPanel::heightAt(200));
    RecordingHost host;
    host.values[kPanelView] = 1.0f;
    {
        AmpPanel panel(host);
        ASSERT_TRUE(panel.open(reinterpret_cast<void*>(parent)));
        EXPECT_EQ(panel.getMeter(false), nullptr);
        EXPECT_EQ(panel.getClipLamp(), nullptr);
        panel.close();
    }
    host.metered = true;
    host.shownMeters.inputDb = -6.5f;   // 17 lamps of 3 dB
    host.shownMeters.outputDb = -30.0f; // 10
    host.shownMeters.clipLit = true;
    host.shownMeters.gridVolts = 0.866f;
    host.shownMeters.recentVolts = 0.42f;
    AmpPanel panel(host);
    panel.setHostScale(2.0);
    ASSERT_TRUE(panel.open(reinterpret_cast<void*>(parent)));
    ASSERT_NE(panel.getMeter(false), nullptr);
    panel.idle();
    EXPECT_FLOAT_EQ(panel.getMeter(false)->getValue(), 17.0f / 20.0f);
    EXPECT_FLOAT_EQ(panel.getMeter(true)->getValue(), 10.0f / 20.0f);
    EXPECT_EQ(panel.getClipLamp()->getValue(), 1.0f);
    EXPECT_EQ(panel.readoutLine(0), "IN 0.87 V AT GRID");
    EXPECT_EQ(panel.readoutLine(1), "GUITAR PEAKS 0.42 V");
    const std::vector<uint32_t> shot = screen.grab(parent, AmpPanel::widthAt(200), AmpPanel::heightAt(200));
    writePng("editor-meters.png", shot, AmpPanel::widthAt(200), AmpPanel::heightAt(200));
    std::vector<uint32_t> expected = expected_panel::expectedPanel(decodeResource, true, host.values, -1, 0, 200);
    expected_panel::addCabinetSelector(expected, decodeResource, "OFF", "", 200);
    expected_panel::addGate(expected, decodeResource, host.values, false, 200);
    const std::string lines[2] = {"IN 0.87 V AT GRID", "GUITAR PEAKS 0.42 V"};
    expected_panel::addMeters(expected, decodeResource, 17, 10, true, lines, 200);
    EXPECT_EQ(expected_panel::differingPixels(shot, expected), 0);
    // Not calibrated: dBFS, and silence at the meters' floor.
    host.shownMeters = ShownMeters{};
    panel.idle();
    EXPECT_EQ(panel.getMeter(false)->getValue(), 0.0f);
    EXPECT_EQ(panel.getClipLamp()->getValue(), 0.0f);
    EXPECT_EQ(panel.readoutLine(0), "IN -INF DBFS");
    EXPECT_EQ(panel.readoutLine(1), "NOT CALIBRATED");
    panel.close();
    screen.destroyWindow(parent);
}

// The gate's knobs and lamp on the back face: the lamp lights while the host
// says the gate is closed and ignores the mouse; a right-click on a gate knob
// asks for MIDI learn. A host without the gate shows neither.
TEST(Panel, GateKnobsAndLampShowTheGateWhereTheHostHasIt)
{
    TestScreen screen;
    if (!screen.available())
        SKIP_OR_FAIL_WITHOUT("an X display with the XTest extension (run under xvfb-run)");
    const unsigned long parent = screen.createWindow(originX, originY, AmpPanel::width, AmpPanel::height);
    RecordingHost host;
    host.values[kPanelView] = 1.0f;
    host.values[kGate] = 0.6f;
    host.values[kGateRelease] = 0.25f;
    auto expectBack = [&](bool withGate, bool closed)
    {
        std::vector<uint32_t> expected = expected_panel::expectedPanel(decodeResource, true, host.values);
        // The plate covers the gate's printing under the other controls.
        expected_panel::addCovers(expected, decodeResource, !withGate, false);
        expected_panel::addCabinetSelector(expected, decodeResource, "OFF");
        if (withGate)
            expected_panel::addGate(expected, decodeResource, host.values, closed);
        EXPECT_EQ(
            expected_panel::differingPixels(screen.grab(parent, AmpPanel::width, AmpPanel::height), expected),
            0)
            << withGate << closed;
    };
    {
        AmpPanel panel(host);
        ASSERT_TRUE(panel.open(reinterpret_cast<void*>(parent)));
        ASSERT_NE(panel.getGateLamp(), nullptr);
        panel.idle();
        expectBack(true, false);
        host.closed = true;
        panel.idle();
        expectBack(true, true);
        // A click on the lamp changes nothing; a right-click on the threshold knob asks to learn it.
        const int lampX = originX + panel_layout::gate_lamp::x + 7,
                  lampY = originY + panel_layout::gate_lamp::y + 7;
        screen.click(lampX, lampY);
        const panel_layout::Control& gate = *panel_layout::controlOf(kGate);
        screen.rightClick(originX + static_cast<int>(gate.x) + 40, originY + static_cast<int>(gate.y) + 40);
        for (int round = 0; round < 50 && host.calls.empty(); ++round)
        {
            pollfd wait = {panel.eventFd(), POLLIN, 0};
            poll(&wait, 1, 100);
            panel.idle();
        }
        EXPECT_EQ(host.calls, (std::vector<std::string>{"context " + std::to_string(kGate)}));
        EXPECT_EQ(panel.getGateLamp()->getValue(), 1.0f);
        host.closed = false;
        panel.idle();
        expectBack(true, false);
    }
    host.hasGate = false;
    AmpPanel panel(host);
    ASSERT_TRUE(panel.open(reinterpret_cast<void*>(parent)));
    EXPECT_EQ(panel.getGateLamp(), nullptr);
    EXPECT_EQ(panel.getControl(kGate), nullptr);
    EXPECT_EQ(panel.getControl(kGateRelease), nullptr);
    panel.idle();
    expectBack(false, false);
    panel.close();
    screen.destroyWindow(parent);
}

// The player's size: a lamp of the back face's size selector rescales the
// open panel in its window and tells the host the new size; the choice is
// kept in the per-user settings file, where a new panel finds it and keeps it
// against the host's factor; a right-click forgets it.
TEST(Panel, PlayersSizeChoiceRescalesIsKeptPerUserAndCanBeForgotten)
{
    TestScreen screen;
    if (!screen.available())
        SKIP_OR_FAIL_WITHOUT("an X display with the XTest extension (run under xvfb-run)");
    if (screen.width() < originX + AmpPanel::widthAt(200))
        SKIP_OR_FAIL_WITHOUT("a screen 1800 pixels wide (xvfb-run -s \"-screen 0 2560x1440x24\")");
    char folder[] = "/tmp/zrv4-panel-settings-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    setenv("XDG_CONFIG_HOME", folder, 1);
    const std::string file = std::string(folder) + "/zrv4/panel";
    EXPECT_EQ(panel_settings::path(), file);

    RecordingHost host;
    host.values[kPanelView] = 1.0f;
    AmpPanel panel(host);
    EXPECT_EQ(panel.getPlayerScale(), 0);
    const unsigned long parent = screen.createWindow(originX, originY, AmpPanel::widthAt(200), AmpPanel::heightAt(200));
    ASSERT_TRUE(panel.open(reinterpret_cast<void*>(parent)));
    ASSERT_NE(panel.getScaleSelector(), nullptr);
    void* const window = panel.platformWindow();
    // The 200 % lamp, at the right of the selector.
    screen.click(originX + panel_layout::scale_selector::x + panel_layout::scale_selector::pictureWidth * 5 / 6,
                 originY + panel_layout::scale_selector::y + panel_layout::scale_selector::pictureHeight / 2);
    for (int round = 0; round < 50 && panel.getScale() != 200; ++round)
    {
        pollfd wait = {panel.eventFd(), POLLIN, 0};
        poll(&wait, 1, 100);
        panel.idle();
    }
    EXPECT_EQ(panel.getScale(), 200);
    EXPECT_EQ(panel.platformWindow(), window);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"resized 1780 324"}));
    panel.idle();
    EXPECT_EQ(expected_panel::differingPixels(
                  screen.grab(parent, AmpPanel::widthAt(200), AmpPanel::heightAt(200)),
                  [&]
                  {
                      auto e = expected_panel::expectedPanel(decodeResource, true, host.values, -1, 0, 200);
                      expected_panel::addCabinetSelector(e, decodeResource, "OFF", "", 200);
                      expected_panel::addGate(e, decodeResource, host.values, false, 200);
                      return e;
                  }()),
              0);
    std::stringstream saved;
    saved << std::ifstream(file).rdbuf();
    EXPECT_NE(saved.str().find("scale=200\n"), std::string::npos) << saved.str();
    panel.close();

    AmpPanel next(host);
    EXPECT_EQ(next.getPlayerScale(), 200);
    EXPECT_FALSE(next.setHostScale(1.0));
    EXPECT_EQ(next.getScale(), 200);
    ASSERT_TRUE(next.open(reinterpret_cast<void*>(parent)));
    screen.rightClick(originX + static_cast<int>(scaledLength(panel_layout::scale_selector::x, 200)) + 10,
                      originY + static_cast<int>(scaledLength(panel_layout::scale_selector::y, 200)) + 10);
    for (int round = 0; round < 50 && next.getPlayerScale() != 0; ++round)
    {
        pollfd wait = {next.eventFd(), POLLIN, 0};
        poll(&wait, 1, 100);
        next.idle();
    }
    EXPECT_EQ(next.getPlayerScale(), 0);
    EXPECT_EQ(next.getScale(), 100) << "back to the host's factor";
    EXPECT_EQ(panel_settings::readScale(file), 0);
    next.close();
    screen.destroyWindow(parent);
    unsetenv("XDG_CONFIG_HOME");
    std::remove(file.c_str());
    std::remove((std::string(folder) + "/zrv4").c_str());
    std::remove(folder);
}
// Without a host's or the player's scale, the desktop's Xft.dpi picks it when
// the panel opens (144 dpi: 150 %), and the host hears the size; a host's
// factor comes first. On a server of its own: the resource is the server's.
TEST(Panel, DesktopXftDpiScalesThePanelWhenNoHostSays)
{
    PrivateXServer server;
    if (!server.start())
        SKIP_OR_FAIL_WITHOUT("Xvfb (it could not be started)");
    {
        TestScreen screen;
        ASSERT_TRUE(screen.available());
        screen.setResources("Xft.antialias:\t1\nXft.dpi:\t144\n");
        RecordingHost host;
        AmpPanel panel(host);
        const unsigned long parent = screen.createWindow(0, 0, AmpPanel::widthAt(150), AmpPanel::heightAt(150));
        ASSERT_TRUE(panel.open(reinterpret_cast<void*>(parent)));
        EXPECT_EQ(panel.getScale(), 150);
        EXPECT_EQ(host.calls, (std::vector<std::string>{"resized 1335 243"}));
        panel.close();
        panel.setHostScale(1.0);
        ASSERT_TRUE(panel.open(reinterpret_cast<void*>(parent)));
        EXPECT_EQ(panel.getScale(), 100);
        panel.close();
        screen.destroyWindow(parent);
    }
    // Every connection to the private server is closed before it goes.
    server.stop();
}
} // namespace
