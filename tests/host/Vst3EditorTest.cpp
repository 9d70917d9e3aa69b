// The VST3 bundle's editor view, embedded by the host layer into a host
// window on a private X server, driven only by the timer it registers with
// the host's run loop: it shows what the VST 2.4 editor shows, reports a
// click as an edit gesture, and survives many rounds and a host that destroys
// the parent window first.
#include "tests/harness/Vst3Plugin.h"
#include "tests/harness/VstPlugin.h"
#include "tests/editor/EditorScreen.h"
#include "tests/editor/ResourceImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace
{
class Vst3Editor : public HostedEditor<Vst3Plugin>
{
  protected:
    Vst3Editor() : HostedEditor(ZRV4_VST3_BUNDLE) {}

    void SetUp() override
    {
        HostedEditor::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        idleRound = [this] { plugin->idleEditor(); };
        idlePause = std::chrono::milliseconds(10);
    }
};
} // namespace

TEST_F(Vst3Editor, ShowsThePanelAsTheVst2EditorDoes)
{
    ASSERT_TRUE(plugin->openEditor(reinterpret_cast<void*>(parent)));
    int width = 0, height = 0;
    ASSERT_TRUE(plugin->editorRect(width, height));
    EXPECT_EQ(width, 890);
    EXPECT_EQ(height, 162);
    EXPECT_EQ(plugin->timersRegistered(), 1) << "the view's timer runs in the host's run loop";
    EXPECT_EQ(plugin->descriptorsWatched(), 1) << "and so does the panel's display connection";
    idle(20);
    const std::vector<uint32_t> shot = grab();
    EXPECT_TRUE(writePng("vst3-editor.png", shot, 890, 162));

    std::string message;
    auto vst2 = VstPlugin::load(ZRV4_MODULE, message);
    ASSERT_NE(vst2, nullptr) << message;
    vst2->open();
    const unsigned long other = screen->createWindow(0, 200, 890, 162);
    ASSERT_TRUE(vst2->openEditor(reinterpret_cast<void*>(other)));
    idle(20, [&] { vst2->idleEditor(); });
    const std::vector<uint32_t> reference = screen->grab(other, 890, 162);
    vst2->closeEditor();
    screen->destroyWindow(other);

    ASSERT_EQ(shot.size(), 890u * 162u);
    EXPECT_EQ(shot, reference);
    size_t distinct = 0;
    for (size_t i = 1; i < shot.size(); ++i)
        distinct += shot[i] != shot[0];
    EXPECT_GT(distinct, shot.size() / 2) << "the panel, not an empty window";
}

TEST_F(Vst3Editor, ClickIsReportedAsAnEditGesture)
{
    ASSERT_TRUE(plugin->openEditor(reinterpret_cast<void*>(parent)));
    idle(10);
    plugin->clearRecords();
    // Bright Clean, an on/off switch at (216, 34), 28 x 28 pixels.
    click(216 + 14, 34 + 14);
    const auto edits = plugin->edits();
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_EQ(edits[0].kind, 'b');
    EXPECT_EQ(edits[1].kind, 'p');
    EXPECT_EQ(edits[2].kind, 'e');
    for (const auto& e : edits)
        EXPECT_EQ(e.id, 17u);
    EXPECT_EQ(edits[1].value, 1.0);
    EXPECT_EQ(plugin->getParameter(17), 1.0f);
}

TEST_F(Vst3Editor, OpensManyTimesAndSurvivesAParentDestroyedFirst)
{
    for (int round = 0; round < 40; ++round)
    {
        ASSERT_TRUE(plugin->openEditor(reinterpret_cast<void*>(parent))) << round;
        idle(1);
        plugin->closeEditor();
        ASSERT_EQ(plugin->timersRegistered() + plugin->descriptorsWatched(), 0) << round;
    }
    ASSERT_TRUE(plugin->openEditor(reinterpret_cast<void*>(parent)));
    idle(5);
    screen->destroyWindow(parent);
    parent = 0;
    idle(5);
    plugin->closeEditor();
    EXPECT_EQ(plugin->timersRegistered() + plugin->descriptorsWatched(), 0);
    // The effect goes on: a new parent takes a new view.
    makeParent(0, 0);
    ASSERT_TRUE(plugin->openEditor(reinterpret_cast<void*>(parent)));
    idle(5);
}

// The host's content scale factor while the view is attached: the view asks the frame for the scaled size and
// shows the panel drawn at that scale; a factor between two scales takes the nearer. Dragging the window
// snaps to the offered sizes at the panel's aspect.
TEST_F(Vst3Editor, ContentScaleAndDraggingSizeTheViewAndItsPicture)
{
    makeParent(0, 200, 1780, 324);
    ASSERT_TRUE(plugin->openEditor(reinterpret_cast<void*>(parent)));
    int width = 0, height = 0;
    EXPECT_TRUE(plugin->setEditorContentScale(2.0f));
    ASSERT_TRUE(plugin->editorRect(width, height));
    EXPECT_EQ(width, 1780);
    EXPECT_EQ(height, 324);
    ASSERT_FALSE(plugin->resizeRequests().empty());
    EXPECT_EQ(plugin->resizeRequests().back(), std::make_pair(1780, 324));
    idle(20);
    const std::vector<uint32_t> shot = grab();
    const std::vector<uint32_t> expected = expected_panel::defaultFront(200);
    ASSERT_EQ(shot.size(), expected.size());
    EXPECT_TRUE(std::equal(shot.begin(), shot.end(), expected.begin())) << "the panel drawn at 200 %";

    EXPECT_TRUE(plugin->setEditorContentScale(1.3f));
    ASSERT_TRUE(plugin->editorRect(width, height));
    EXPECT_EQ(width, 1335);
    EXPECT_EQ(height, 243);
    EXPECT_EQ(plugin->resizeRequests().back(), std::make_pair(1335, 243));

    EXPECT_TRUE(plugin->editorCanResize());
    width = 1700, height = 900;
    ASSERT_TRUE(plugin->checkEditorSize(width, height));
    EXPECT_EQ(width, 1335);
    EXPECT_EQ(height, 243);
    width = 500, height = 100;
    ASSERT_TRUE(plugin->checkEditorSize(width, height));
    EXPECT_EQ(width, 890);
    EXPECT_EQ(height, 162);
    EXPECT_FALSE(plugin->setEditorSize(1000, 200)) << "not a size of the panel";
    ASSERT_TRUE(plugin->setEditorSize(1780, 324));
    ASSERT_TRUE(plugin->editorRect(width, height));
    EXPECT_EQ(width, 1780);
    plugin->closeEditor();
}
