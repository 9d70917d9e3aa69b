// The editor in a real X server, opened by a test host through the plug-in's
// entry point: what each face shows (compared pixel for pixel with the panel
// composited here from the images and the parameter values), synthetic mouse
// input on the controls, host-side changes, and repeated or parallel opening.
#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "editor/AmpPanel.h"
#include "vst2/ZRV4_GUI.h"
#include "tests/MissingResource.h"
#include "tests/editor/DecodedResource.h"
#include "tests/editor/ExpectedPanel.h"
#include "tests/editor/EditorScreen.h"
#include "toolkit/CAnimKnob.h"
#include "toolkit/CFrame.h"
#include "toolkit/COnOffButton.h"
#include "toolkit/ModuleResources.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback audioMaster);

namespace
{
using namespace expected_panel;
// Where the host's parent window stands on the screen.
constexpr int originX = 20;
constexpr int originY = 100;

struct Automation
{
    AEffect* effect;
    VstInt32 index;
    float value;
};
std::vector<Automation> automation;
// Edit gestures and automation in the order the host heard them: opcode, index.
std::vector<std::pair<VstInt32, VstInt32>> gestures;

VstIntPtr VSTCALLBACK hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt)
{
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterAutomate)
        automation.push_back({effect, index, opt});
    if (opcode == audioMasterAutomate || opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit)
        gestures.emplace_back(opcode, index);
    return 0;
}

constexpr auto decode = decodeResource;

class EditorTest : public EditorScreen
{
protected:
    void SetUp() override
    {
        EditorScreen::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        automation.clear();
        effect = VSTPluginMain(hostCallback);
        ASSERT_NE(effect, nullptr);
        // The host's interface thread: a few rounds of idle, as a host's timer gives.
        idleRound = [this] { dispatch(effEditIdle); };
        idlePause = std::chrono::microseconds(3000);
        idleRounds = 4;
    }

    void TearDown() override
    {
        if (effect != nullptr)
        {
            dispatch(effEditClose);
            dispatch(effClose);
        }
        EditorScreen::TearDown();
    }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, 0.0f);
    }

    bool open()
    {
        if (parent == 0)
            makeParent(originX, originY, panelWidth, panelHeight);
        const bool opened = dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent)) == 1;
        idle();
        return opened;
    }

    float param(VstInt32 index) { return effect->getParameter(effect, index); }
    void set(VstInt32 index, float v) { effect->setParameter(effect, index, v); }

    AmpPanel& panel()
    {
        return dynamic_cast<ZRV4_GUI&>(*static_cast<VST_ZRV4*>(effect->object)->getEditor()).panel();
    }
    long shownViews() { return panel().getFrame() != nullptr ? panel().getFrame()->getNbViews() : -1; }

    std::vector<uint32_t> expected(bool back)
    {
        float values[28];
        for (VstInt32 i = 0; i < 28; ++i)
            values[i] = param(i);
        std::vector<uint32_t> face = expectedPanel(decode, back, values);
        // Nothing processed: the meters at their floor.
        const std::string silent[2] = {"IN -INF DBFS", "NOT CALIBRATED"};
        if (back)
        {
            addCovers(face, decode, true, true);
            addMeters(face, decode, 0, 0, false, silent);
        }
        return face;
    }

    // Pixel for pixel, the window shows the face with every control's sub-image.
    void expectFace(bool back)
    {
        EXPECT_EQ(differingPixels(grab(), expected(back)), 0) << (back ? "back" : "front") << " face";
    }

    bool automated(VstInt32 index, float value)
    {
        for (const Automation& a : automation)
            if (a.effect == effect && a.index == index && a.value == value)
                return true;
        return false;
    }

    AEffect* effect = nullptr;
};

TEST_F(EditorTest, FrontFaceShowsItsControlsInTheEditorRectangle)
{
    EXPECT_NE(effect->flags & effFlagsHasEditor, 0);
    ERect* rect = nullptr;
    ASSERT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 162);
    EXPECT_EQ(rect->right, 890);

    ASSERT_TRUE(open());
    EXPECT_EQ(shownViews(), 25);
    EXPECT_FALSE(panel().isBackShown());
    const std::vector<uint32_t> shot = grab();
    EXPECT_TRUE(writePng("editor-front.png", shot, panelWidth, panelHeight));
    EXPECT_EQ(differingPixels(shot, expected(false)), 0);
    // The comparison sees one step of one knob: Gain Clean at 0.5 is sub-image 49, not 48.
    float values[28];
    for (VstInt32 i = 0; i < 28; ++i)
        values[i] = param(i);
    EXPECT_GT(differingPixels(shot, expectedPanel(decode, false, values, 16, 48)), 0);
}

TEST_F(EditorTest, BackFaceShowsItsControlsWhenPanelViewIsOne)
{
    set(24, 1.0f);
    ASSERT_TRUE(open());
    EXPECT_EQ(shownViews(), 9); // four parameters, the panel size selector and the meters' four views
    EXPECT_TRUE(panel().isBackShown());
    const std::vector<uint32_t> shot = grab();
    EXPECT_TRUE(writePng("editor-back.png", shot, panelWidth, panelHeight));
    EXPECT_EQ(differingPixels(shot, expected(true)), 0);
}

// The meters read the core's peaks: blocks with a full-scale sample, one
// before each idle, light the input to the top and the clip lamp (200 %).
TEST_F(EditorTest, BackFaceMetersShowTheProcessedBlocks)
{
    set(24, 1.0f);
    dispatch(effMainsChanged, 0, 1);
    std::vector<float> left(256), right(256);
    idleRound = [&]
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        left[100] = 1.0f;
        right[100] = -0.25f;
        float* io[2] = {left.data(), right.data()};
        effect->processReplacing(effect, io, io, 256);
        dispatch(effEditIdle);
    };
    makeParent(originX, originY, AmpPanel::widthAt(200), AmpPanel::heightAt(200));
    ASSERT_TRUE(open());
    panel().setHostScale(2.0);
    idle();
    ASSERT_NE(panel().getMeter(false), nullptr);
    EXPECT_FLOAT_EQ(panel().getMeter(false)->getValue(), 1.0f);
    EXPECT_EQ(panel().getClipLamp()->getValue(), 1.0f);
    EXPECT_EQ(panel().readoutLine(0), "IN 0.0 DBFS");
    const int outputLamps = static_cast<int>(std::lround(panel().getMeter(true)->getValue() * 20.0f));
    EXPECT_GT(outputLamps, 0);
    const std::vector<uint32_t> shot = grab();
    EXPECT_TRUE(writePng("editor-back-meters.png", shot, parentWidth, parentHeight));
    float values[28];
    for (VstInt32 i = 0; i < 28; ++i)
        values[i] = param(i);
    std::vector<uint32_t> face = expectedPanel(decode, true, values, -1, 0, 200);
    addCovers(face, decode, true, true, 200);
    const std::string lines[2] = {"IN 0.0 DBFS", "NOT CALIBRATED"};
    addMeters(face, decode, 20, outputLamps, true, lines, 200);
    EXPECT_EQ(differingPixels(shot, face), 0);
}

TEST_F(EditorTest, ChannelSelectorClicksSelectEachChannelAndAutomate)
{
    ASSERT_TRUE(open());
    const struct
    {
        int offset;
        float value;
    } cases[] = {{400, 1.0f}, {200, 0.5f}, {100, 0.0f}};
    for (const auto& c : cases)
    {
        automation.clear();
        click(215 + c.offset, 78);
        EXPECT_EQ(param(0), c.value) << "offset " << c.offset;
        EXPECT_TRUE(automated(0, c.value)) << "offset " << c.offset;
        expectFace(false);
    }
}

TEST_F(EditorTest, OversamplingSelectorThirdsGiveTheThreeFactors)
{
    set(24, 1.0f);
    ASSERT_TRUE(open());
    const struct
    {
        int offset;
        float value;
        const char* label;
    } cases[] = {{10, 0.0f, "2x"}, {90, 1.0f, "8x"}, {50, 0.5f, "4x"}};
    for (const auto& c : cases)
    {
        automation.clear();
        click(589 + c.offset, 52);
        EXPECT_EQ(param(27), c.value);
        EXPECT_TRUE(automated(27, c.value));
        char label[64] = {};
        dispatch(effGetParamLabel, 27, 0, label);
        EXPECT_STREQ(label, c.label);
        expectFace(true);
    }
}

TEST_F(EditorTest, PanelButtonTurnsThePanelBothWays)
{
    ASSERT_TRUE(open());
    CControl* button = panel().getControl(24);
    click(878, 81);
    EXPECT_EQ(param(24), 1.0f);
    EXPECT_TRUE(automated(24, 1.0f));
    EXPECT_EQ(shownViews(), 9); // four parameters, the panel size selector and the meters' four views
    expectFace(true);
    click(878, 81);
    EXPECT_EQ(param(24), 0.0f);
    EXPECT_TRUE(automated(24, 0.0f));
    EXPECT_EQ(shownViews(), 25);
    EXPECT_EQ(panel().getControl(24), button);
    expectFace(false);
}

TEST_F(EditorTest, KnobDragFollowsTheMouseAndTheKnobMode)
{
    ASSERT_TRUE(open());
    // Linear mode: 40 pixels up is a fifth of the travel.
    drag({{164, 49}, {164, 29}, {164, 9}});
    EXPECT_NEAR(param(16), 0.7f, 1e-5f);
    ASSERT_FALSE(automation.empty());
    EXPECT_EQ(automation.back().index, 16);
    EXPECT_EQ(automation.back().value, param(16));
    expectFace(false);

    // Shift moves ten times finer.
    drag({{164, 49}, {164, 9}}, true);
    EXPECT_NEAR(param(16), 0.72f, 1e-5f);

    // Circular mode: a click right of the centre points the knob at 3 o'clock.
    ASSERT_EQ(dispatch(effSetEditKnobMode, 0, kCircularMode), 1);
    click(194, 49);
    EXPECT_NEAR(param(16), 225.0f / 270.0f, 0.01f);
}

// The host hears each mouse gesture as begin, the values, end.
TEST_F(EditorTest, EditsReachTheHostAsGestures)
{
    ASSERT_TRUE(open());
    gestures.clear();
    click(215 + 400, 78); // channel selector
    click(878, 81);       // panel button
    click(878, 81);
    using G = std::vector<std::pair<VstInt32, VstInt32>>;
    EXPECT_EQ(gestures, (G{{audioMasterBeginEdit, 0}, {audioMasterAutomate, 0}, {audioMasterEndEdit, 0},
                           {audioMasterBeginEdit, 24}, {audioMasterAutomate, 24}, {audioMasterEndEdit, 24},
                           {audioMasterBeginEdit, 24}, {audioMasterAutomate, 24}, {audioMasterEndEdit, 24}}));
    gestures.clear();
    drag({{164, 49}, {164, 29}}); // Gain Clean
    ASSERT_GE(gestures.size(), 3u);
    EXPECT_EQ(gestures.front(), std::make_pair(static_cast<VstInt32>(audioMasterBeginEdit), 16));
    EXPECT_EQ(gestures.back(), std::make_pair(static_cast<VstInt32>(audioMasterEndEdit), 16));
}

TEST_F(EditorTest, ClickOutsideEveryControlChangesNothing)
{
    ASSERT_TRUE(open());
    float before[28];
    for (VstInt32 i = 0; i < 28; ++i)
        before[i] = param(i);
    automation.clear();
    click(60, 150);
    click(100, 5);
    for (VstInt32 i = 0; i < 28; ++i)
        EXPECT_EQ(param(i), before[i]) << "parameter " << i;
    EXPECT_TRUE(automation.empty());
    expectFace(false);
}

TEST_F(EditorTest, HostChangesMoveTheControls)
{
    ASSERT_TRUE(open());
    auto* gainClean = dynamic_cast<CAnimKnob*>(panel().getControl(16));
    ASSERT_NE(gainClean, nullptr);
    set(16, 0.5f);
    idle();
    EXPECT_EQ(gainClean->getShownImage(), 49);
    expectFace(false);
    set(16, 1.0f);
    idle();
    EXPECT_EQ(gainClean->getShownImage(), 98);
    expectFace(false);

    // Bypass: lamp lit (upper picture) while 0, dark while 1.
    auto* power = dynamic_cast<COnOffButton*>(panel().getControl(23));
    ASSERT_NE(power, nullptr);
    set(23, 1.0f);
    idle();
    EXPECT_EQ(power->getShownImage(), 1);
    expectFace(false);
    set(23, 0.0f);
    idle();
    EXPECT_EQ(power->getShownImage(), 0);
    expectFace(false);

    // A switch parameter arrives as the stored 0 or 1.
    set(17, 0.7f);
    idle();
    EXPECT_EQ(panel().getControl(17)->getValue(), 1.0f);
    expectFace(false);
}

TEST_F(EditorTest, HiddenKnobShowsItsNewValueWhenThePanelTurns)
{
    set(24, 1.0f);
    ASSERT_TRUE(open());
    set(12, 0.9f);
    set(24, 0.0f);
    idle();
    EXPECT_EQ(shownViews(), 25);
    EXPECT_EQ(dynamic_cast<CAnimKnob*>(panel().getControl(12))->getShownImage(), 88);
    expectFace(false);
}

TEST_F(EditorTest, PanelViewBetweenHalfAndOneTurnsToTheBackUntilReopened)
{
    ASSERT_TRUE(open());
    set(24, 0.7f);
    idle();
    EXPECT_TRUE(panel().isBackShown());
    EXPECT_EQ(shownViews(), 9); // four parameters, the panel size selector and the meters' four views
    char label[64] = {};
    dispatch(effGetParamLabel, 24, 0, label);
    EXPECT_STREQ(label, "FRONT");
    dispatch(effEditClose);
    ASSERT_TRUE(open());
    EXPECT_FALSE(panel().isBackShown());
    EXPECT_EQ(shownViews(), 25);
}

TEST_F(EditorTest, ForeignTagsAndIndicesAreIgnored)
{
    ASSERT_TRUE(open());
    float before[28];
    for (VstInt32 i = 0; i < 28; ++i)
        before[i] = param(i);
    COnOffButton* stranger = new COnOffButton(CRect(0, 0, 10, 10), &panel(), 30, nullptr);
    stranger->setValue(1.0f);
    panel().valueChanged(nullptr, stranger);
    stranger->forget();
    set(30, 0.7f);
    set(-1, 0.7f);
    idle();
    EXPECT_TRUE(automation.empty());
    for (VstInt32 i = 0; i < 28; ++i)
        EXPECT_EQ(param(i), before[i]) << "parameter " << i;
    expectFace(false);
}

TEST_F(EditorTest, OpensAndClosesAHundredTimes)
{
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_TRUE(open()) << "round " << i;
        set(24, static_cast<float>(i % 2));
        idle(1);
        dispatch(effEditClose);
        EXPECT_EQ(panel().getFrame(), nullptr);
        set(16, 0.01f * i); // reaches a closed editor: nothing happens
    }
    set(24, 0.0f);
    ASSERT_TRUE(open());
    expectFace(false);
    // Closing twice and idling while closed are harmless.
    dispatch(effEditClose);
    dispatch(effEditClose);
    idle(1);
    // A host may destroy the effect with its editor still open.
    ASSERT_TRUE(open());
}

// Regression: host automation on another thread while the editor opened,
// idled 0 to 3 times and closed moved controls that the close had freed.
TEST_F(EditorTest, AutomationWhileTheEditorOpensAndCloses)
{
    makeParent(originX, originY, panelWidth, panelHeight);
    std::atomic<bool> stop{false};
    std::thread automation([&] {
        for (int round = 0; !stop; ++round)
            for (VstInt32 i = 0; i < 28; ++i)
                set(i, ((round + i) % 10) / 9.0f);
    });
    int opened = 0;
    for (int round = 0; round < 100; ++round)
    {
        opened += dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent)) == 1;
        for (int k = round % 4; k > 0; --k)
            dispatch(effEditIdle);
        dispatch(effEditClose);
    }
    stop = true;
    automation.join();
    EXPECT_EQ(opened, 100);
}

TEST_F(EditorTest, TwoInstancesWithEditorsIdledFromAnotherThread)
{
    AEffect* second = VSTPluginMain(hostCallback);
    ASSERT_NE(second, nullptr);
    const unsigned long secondParent = screen->createWindow(originX, originY + 200, panelWidth, panelHeight);
    makeParent(originX, originY, panelWidth, panelHeight);

    std::atomic<bool> opened{false};
    std::atomic<bool> stop{false};
    // The interface thread opens, idles and closes both editors.
    std::thread ui([&] {
        const bool a = dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent)) == 1;
        const bool b = second->dispatcher(second, effEditOpen, 0, 0, reinterpret_cast<void*>(secondParent), 0) == 1;
        opened = a && b;
        while (!stop)
        {
            dispatch(effEditIdle);
            second->dispatcher(second, effEditIdle, 0, 0, nullptr, 0);
            usleep(1000);
        }
        dispatch(effEditIdle);
        second->dispatcher(second, effEditIdle, 0, 0, nullptr, 0);
    });
    // Meanwhile this thread plays the host's automation.
    for (int i = 0; i <= 400; ++i)
    {
        set(16, (i % 100) / 99.0f);
        second->setParameter(second, 21, ((i + 50) % 100) / 99.0f);
        if (i % 100 == 0)
            second->setParameter(second, 24, static_cast<float>((i / 100) % 2));
        usleep(200);
    }
    usleep(20000);
    stop = true;
    ui.join();
    ASSERT_TRUE(opened);
    expectFace(false);
    float values[28];
    for (VstInt32 i = 0; i < 28; ++i)
        values[i] = second->getParameter(second, i);
    EXPECT_EQ(differingPixels(screen->grab(secondParent, panelWidth, panelHeight), expectedPanel(decode, false, values)), 0);

    second->dispatcher(second, effEditClose, 0, 0, nullptr, 0);
    second->dispatcher(second, effClose, 0, 0, nullptr, 0);
    screen->destroyWindow(secondParent);
}
} // namespace

namespace
{
// A host that destroys its window before closing the editor, or hands over a
// window id that does not exist, must not have its process ended by Xlib.
TEST_F(EditorTest, ParentWindowGoneOrBogusDoesNotEndTheHost)
{
    ASSERT_TRUE(open());
    screen->destroyWindow(parent);
    parent = 0;
    set(16, 0.9f);
    idle();
    dispatch(effEditClose);
    EXPECT_EQ(panel().getFrame(), nullptr);

    EXPECT_EQ(dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{0x7ffff0})), 0);
    EXPECT_EQ(panel().getFrame(), nullptr);
    idle();
    // A host that names no parent gets the panel in a top-level window.
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, nullptr), 1);
    EXPECT_NE(panel().getFrame(), nullptr);
    dispatch(effEditClose);
    ASSERT_TRUE(open());
    expectFace(false);
}
} // namespace
