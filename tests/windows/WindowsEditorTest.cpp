// The Windows module's editor under Wine, opened by the host layer into a
// top-level window of the test: its child window, what it shows (pixel for
// pixel against the composite made from the images), mouse input through
// SendInput, host-side changes at idle, bad parents, and the native handles
// that 100 open/close rounds leave behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/harness/Vst3Plugin.h"
#include "tests/harness/VstPlugin.h"
#include "tests/editor/ExpectedPanel.h"
#include "tests/windows/ToolkitImages.h"
#include "tests/windows/Win32TestScreen.h"
#include "toolkit/CBitmap.h"
#include "toolkit/CFrame.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback audioMaster);

namespace
{
using namespace expected_panel;

constexpr int originX = 20;
constexpr int originY = 100;

class WindowsEditor : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        plugin = VstPlugin::load(ZRV4_MODULE, error);
        ASSERT_NE(plugin, nullptr) << error;
        plugin->open();
        parent = screen.createWindow(originX, originY, panelWidth, panelHeight);
        ASSERT_NE(parent, nullptr);
    }

    void TearDown() override
    {
        plugin.reset(); // closes the editor, then the effect
        if (parent != nullptr)
            screen.destroyWindow(parent);
    }

    bool open()
    {
        const bool opened = plugin->openEditor(parent);
        idle();
        return opened;
    }

    // A host's interface thread: its message loop and its idle timer.
    void idle(int rounds = 4)
    {
        for (int i = 0; i < rounds; ++i)
        {
            screen.pump();
            plugin->idleEditor();
            Sleep(3);
        }
        screen.pump();
    }

    void click(int x, int y)
    {
        screen.click(originX + x, originY + y);
        idle();
    }

    std::vector<uint32_t> expected(bool back, VstInt32 overrideIndex = -1, int overrideImage = 0, int percent = 100)
    {
        float values[28];
        for (int i = 0; i < 28; ++i)
            values[i] = plugin->getParameter(i);
        std::vector<uint32_t> face =
            expectedPanel(decode, back, values, overrideIndex, overrideImage, percent);
        // Nothing processed: the meters at their floor.
        const std::string silent[2] = {"IN -INF DBFS", "NOT CALIBRATED"};
        if (back)
        {
            addCovers(face, decode, true, true, percent);
            addMeters(face, decode, 0, 0, false, silent, percent);
        }
        return face;
    }

    long differenceTo(bool back)
    {
        void* child = Win32TestScreen::firstChild(parent);
        return differingPixels(screen.grab(child, panelWidth, panelHeight), expected(back));
    }

    bool automated(int index, float value)
    {
        for (const VstPlugin::Automation& a : plugin->automation())
            if (a.index == index && a.value == value)
                return true;
        return false;
    }

    Win32TestScreen screen;
    std::unique_ptr<VstPlugin> plugin;
    void* parent = nullptr;
};

// The VST3 view told a content scale of 2 by its host: its child window
// takes the panel's size at 200 % and shows the panel drawn at that scale.
TEST_F(WindowsEditor, Vst3ViewAtContentScaleTwoShowsThePanelAt200Percent)
{
    std::string error;
    auto vst3 = Vst3Plugin::load(ZRV4_VST3_BUNDLE, error);
    ASSERT_NE(vst3, nullptr) << error;
    void* large = screen.createWindow(originX, originY + 200, panelWidthAt(200), panelHeightAt(200));
    ASSERT_NE(large, nullptr);
    ASSERT_TRUE(vst3->openEditor(large));
    EXPECT_TRUE(vst3->setEditorContentScale(2.0f));
    int width = 0, height = 0;
    ASSERT_TRUE(vst3->editorRect(width, height));
    EXPECT_EQ(width, 1780);
    EXPECT_EQ(height, 324);
    // The scaled panel is drawn on the editor's idle: waits for it (up to 10 s,
    // a safety limit for a loaded machine), then compares.
    const std::vector<uint32_t> wanted = expected(false, -1, 0, 200);
    void* child = nullptr;
    long differing = 0;
    for (int i = 0; i < 330; ++i)
    {
        screen.pump();
        vst3->idleEditor();
        Sleep(30);
        screen.pump();
        child = Win32TestScreen::firstChild(large);
        ASSERT_TRUE(Win32TestScreen::clientSize(child, width, height));
        differing = width == 1780 && height == 324 ? differingPixels(screen.grab(child, 1780, 324), wanted) : 1;
        if (i >= 9 && differing == 0)
            break;
    }
    EXPECT_EQ(width, 1780);
    EXPECT_EQ(height, 324);
    EXPECT_EQ(differing, 0);
    vst3->closeEditor();
    vst3.reset();
    screen.destroyWindow(large);
}

TEST_F(WindowsEditor, OpensAsAChildWindowShowingTheFrontFaceAndUnregistersItsClass)
{
    int width = 0, height = 0;
    ASSERT_TRUE(plugin->editorRect(width, height));
    EXPECT_EQ(width, 890);
    EXPECT_EQ(height, 162);
    ASSERT_TRUE(open());
    ASSERT_EQ(Win32TestScreen::childCount(parent), 1);
    void* child = Win32TestScreen::firstChild(parent);
    ASSERT_TRUE(Win32TestScreen::clientSize(child, width, height));
    EXPECT_EQ(width, 890);
    EXPECT_EQ(height, 162);
    const std::vector<uint32_t> shot = screen.grab(child, panelWidth, panelHeight);
    EXPECT_EQ(differingPixels(shot, expected(false)), 0);
    // The comparison sees one step of one knob: Gain Clean at 0.5 is sub-image 49, not 48.
    EXPECT_GT(differingPixels(shot, expected(false, 16, 48)), 0);

    // One class for the module while any of its editors is open, none after
    // the last one closes.
    std::string error;
    auto second = VstPlugin::load(ZRV4_MODULE, error);
    ASSERT_NE(second, nullptr) << error;
    second->open();
    void* secondParent = screen.createWindow(originX, originY + 200, panelWidth, panelHeight);
    ASSERT_TRUE(second->openEditor(secondParent));
    void* module = Win32TestScreen::moduleOf(ZRV4_MODULE);
    const std::string name = Win32TestScreen::classNameOf(child);
    EXPECT_EQ(Win32TestScreen::classNameOf(Win32TestScreen::firstChild(secondParent)), name);
    plugin->closeEditor();
    EXPECT_EQ(Win32TestScreen::childCount(parent), 0);
    EXPECT_TRUE(Win32TestScreen::classRegistered(module, name)) << name;
    second->closeEditor();
    EXPECT_FALSE(Win32TestScreen::classRegistered(module, name)) << name;
    second.reset();
    screen.destroyWindow(secondParent);
}

TEST_F(WindowsEditor, ChannelSelectorAndPanelButtonClicksAutomate)
{
    ASSERT_TRUE(open());
    const struct
    {
        int offset;
        float value;
    } cases[] = {{400, 1.0f}, {200, 0.5f}, {100, 0.0f}};
    for (const auto& c : cases)
    {
        plugin->clearAutomation();
        click(215 + c.offset, 78);
        EXPECT_EQ(plugin->getParameter(0), c.value) << "offset " << c.offset;
        EXPECT_TRUE(automated(0, c.value)) << "offset " << c.offset;
        EXPECT_EQ(differenceTo(false), 0) << "offset " << c.offset;
    }
    click(878, 81);
    EXPECT_EQ(plugin->getParameter(24), 1.0f);
    EXPECT_TRUE(automated(24, 1.0f));
    EXPECT_EQ(differenceTo(true), 0);
    click(878, 81);
    EXPECT_EQ(plugin->getParameter(24), 0.0f);
    EXPECT_EQ(differenceTo(false), 0);
}

TEST_F(WindowsEditor, KnobFollowsDragsWithCaptureTheWheelAndTheKnobMode)
{
    ASSERT_TRUE(open());
    // Linear mode: 40 pixels up is a fifth of the travel; the drag goes on
    // above the window, where only the capture brings the moves.
    screen.moveTo(originX + 164, originY + 49);
    screen.button(true);
    screen.moveTo(originX + 164, originY + 29);
    screen.moveTo(originX + 164, originY - 31);
    screen.button(false);
    idle();
    EXPECT_NEAR(plugin->getParameter(16), 0.9f, 1e-5f);

    // Shift moves ten times finer.
    screen.moveTo(originX + 164, originY + 49);
    screen.shift(true);
    screen.button(true);
    screen.moveTo(originX + 164, originY + 9);
    screen.button(false);
    screen.shift(false);
    idle();
    EXPECT_NEAR(plugin->getParameter(16), 0.92f, 1e-5f);

    // Two wheel notches down over the knob.
    plugin->clearAutomation();
    void* child = Win32TestScreen::firstChild(parent);
    SendMessageW(static_cast<HWND>(child), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-2 * WHEEL_DELTA)),
                 MAKELPARAM(originX + 164, originY + 49));
    idle();
    EXPECT_NEAR(plugin->getParameter(16), 0.88f, 1e-5f);
    EXPECT_TRUE(automated(16, plugin->getParameter(16)));
    EXPECT_EQ(differenceTo(false), 0);

    // Circular mode: a click right of the centre points the knob at 3 o'clock.
    ASSERT_EQ(plugin->dispatch(effSetEditKnobMode, 0, kCircularMode), 1);
    click(194, 49);
    EXPECT_NEAR(plugin->getParameter(16), 225.0f / 270.0f, 0.01f);
}

TEST_F(WindowsEditor, HostChangesReachTheControlsAtIdle)
{
    ASSERT_TRUE(open());
    const std::vector<uint32_t> before = expected(false);
    plugin->setParameter(16, 1.0f);
    plugin->setParameter(23, 1.0f);
    screen.pump();
    void* child = Win32TestScreen::firstChild(parent);
    EXPECT_EQ(differingPixels(screen.grab(child, panelWidth, panelHeight), before), 0);
    idle();
    EXPECT_EQ(differenceTo(false), 0);
    plugin->setParameter(24, 1.0f);
    idle();
    EXPECT_EQ(differenceTo(true), 0);
}

TEST_F(WindowsEditor, BogusOrDestroyedParentNeitherOpensNorCrashes)
{
    EXPECT_FALSE(plugin->openEditor(reinterpret_cast<void*>(uintptr_t{0x7ffff0})));
    EXPECT_FALSE(plugin->openEditor(nullptr));
    ASSERT_TRUE(open());
    screen.destroyWindow(parent);
    void* gone = parent;
    parent = nullptr;
    plugin->setParameter(16, 0.9f);
    idle();
    plugin->closeEditor();
    EXPECT_FALSE(plugin->openEditor(gone));

    parent = screen.createWindow(originX, originY, panelWidth, panelHeight);
    ASSERT_TRUE(open());
    EXPECT_EQ(differenceTo(false), 0);
}

// The VST3 bundle's view in a window of ours, idled only by the thread timer
// it sets on our message loop: the front face, a click reported as an edit
// gesture, and a close after its parent was destroyed.
TEST_F(WindowsEditor, Vst3ViewShowsThePanelTakesAClickAndOutlivesItsParent)
{
    std::string error;
    auto vst3 = Vst3Plugin::load(ZRV4_VST3_BUNDLE, error);
    ASSERT_NE(vst3, nullptr) << error;
    ASSERT_TRUE(vst3->openEditor(parent));
    auto run = [&] {
        for (int i = 0; i < 8; ++i)
        {
            screen.pump();
            Sleep(30);
        }
    };
    run();
    void* child = Win32TestScreen::firstChild(parent);
    ASSERT_NE(child, nullptr);
    float values[28];
    for (int i = 0; i < 28; ++i)
        values[i] = vst3->getParameter(i);
    EXPECT_EQ(differingPixels(screen.grab(child, panelWidth, panelHeight), expectedPanel(decode, false, values)), 0);

    vst3->clearRecords();
    screen.click(originX + 216 + 14, originY + 34 + 14);
    run();
    const auto edits = vst3->edits();
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_EQ(edits[0].kind, 'b');
    EXPECT_EQ(edits[1].kind, 'p');
    EXPECT_EQ(edits[1].id, 17u);
    EXPECT_EQ(edits[1].value, 1.0);
    EXPECT_EQ(edits[2].kind, 'e');

    screen.destroyWindow(parent);
    parent = nullptr;
    run();
    vst3->closeEditor();
    EXPECT_FALSE(vst3->isEditorOpen());
}

// Wine's GetGuiResources always answers 0: the backend's own count of the
// windows, device contexts and window class it holds is checked instead, on
// the effect linked into this program.
TEST_F(WindowsEditor, HundredOpenCloseRoundsLeaveNoNativeHandles)
{
    AEffect* effect = VSTPluginMain([](AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) -> VstIntPtr {
        return opcode == audioMasterVersion ? 2400 : 0;
    });
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(CFrame::liveNativeHandles(), 0);
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_EQ(effect->dispatcher(effect, effEditOpen, 0, 0, parent, 0.0f), 1) << "round " << i;
        EXPECT_GT(CFrame::liveNativeHandles(), 0);
        effect->setParameter(effect, 16, 0.01f * i);
        effect->setParameter(effect, 24, static_cast<float>(i % 2));
        effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
        screen.pump();
        effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
        ASSERT_EQ(CFrame::liveNativeHandles(), 0) << "round " << i;
    }
    EXPECT_EQ(Win32TestScreen::childCount(parent), 0);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}
} // namespace
