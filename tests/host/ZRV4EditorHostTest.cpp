// Our module's editor opened by the host layer into a host window, and a
// mouse click on it (through the XTest extension) reported back to the host
// as automation, the way a DAW records a knob turned on the plug-in's panel.
// The test runs its own X server (Xvfb), so that no other test moving the
// shared pointer at the same time can steal its clicks.
#include "tests/harness/VstPlugin.h"
#include "tests/editor/EditorScreen.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class EditorHost : public HostedEditor<VstPlugin>
{
  protected:
    EditorHost() : HostedEditor(ZRV4_MODULE) {}

    void SetUp() override
    {
        HostedEditor::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        plugin->open();
        idleRound = [this] { plugin->idleEditor(); };
    }
};
} // namespace

TEST_F(EditorHost, OpensWithThePanelSizeAndCloses)
{
    ASSERT_TRUE(plugin->hasEditor());
    int width = 0, height = 0;
    ASSERT_TRUE(plugin->editorRect(width, height));
    EXPECT_EQ(width, 890);
    EXPECT_EQ(height, 162);
    ASSERT_TRUE(plugin->openEditor(reinterpret_cast<void*>(parent)));
    EXPECT_TRUE(plugin->isEditorOpen());
    idle(10);
    plugin->closeEditor();
    EXPECT_FALSE(plugin->isEditorOpen());
    // And again: a host opens and closes the editor many times.
    ASSERT_TRUE(plugin->openEditor(reinterpret_cast<void*>(parent)));
    idle(5);
}

TEST_F(EditorHost, ClicksOnTheEditorReachTheHostAsAutomation)
{
    ASSERT_TRUE(plugin->openEditor(reinterpret_cast<void*>(parent)));
    idle(10);
    plugin->clearAutomation();

    // Bright Clean, an on/off switch at (216, 34), 28 x 28 pixels.
    click(216 + 14, 34 + 14);
    auto recorded = plugin->automation();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].index, 17);
    EXPECT_EQ(recorded[0].value, 1.0f);
    EXPECT_EQ(plugin->getParameter(17), 1.0f);

    // The channel selector at (215, 68), 400 pixels in: Lead.
    click(215 + 400, 68 + 10);
    recorded = plugin->automation();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[1].index, 0);
    EXPECT_EQ(recorded[1].value, 1.0f);
    EXPECT_EQ(plugin->parameterLabel(0), "Lead");
}
