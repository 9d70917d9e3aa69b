// The VST3 bundle's editor view, embedded by the host layer into a host
// window on a private X server, driven only by the timer it registers with
// the host's run loop: it shows what the VST 2.4 editor shows, reports a
// click as an edit gesture, and survives many rounds and a host that destroys
// the parent window first.
#include "host/Vst3Plugin.h"
#include "host/VstPlugin.h"
#include "tests/MissingResource.h"
#include "tests/editor/ResourceImage.h"
#include "tests/host/PrivateXServer.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

namespace
{
PrivateXServer server;
bool serverRunning = false;

class Vst3Editor : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { serverRunning = server.start(); }
    static void TearDownTestSuite() { server.stop(); }

    void SetUp() override
    {
        if (!serverRunning)
            SKIP_OR_FAIL_WITHOUT("Xvfb (it could not be started)");
        if (!(display = XOpenDisplay(nullptr)))
            SKIP_OR_FAIL_WITHOUT("a connection to the private X server");
        int event, error, major, minor;
        if (!XTestQueryExtension(display, &event, &error, &major, &minor))
            SKIP_OR_FAIL_WITHOUT("the XTest extension of the private X server");
        std::string message;
        plugin = Vst3Plugin::load(ZRV4_VST3_BUNDLE, message);
        ASSERT_NE(plugin, nullptr) << message;
        parent = makeParent(0);
    }

    void TearDown() override
    {
        plugin.reset(); // closes the view, then the effect
        if (display)
        {
            if (parent)
                XDestroyWindow(display, parent);
            XCloseDisplay(display);
        }
    }

    Window makeParent(int y, unsigned width = 890, unsigned height = 162)
    {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True; // placed exactly where asked, no window manager
        Window w = XCreateWindow(display, DefaultRootWindow(display), 0, y, width, height, 0, CopyFromParent,
                                 InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        XMapRaised(display, w);
        XSync(display, False);
        return w;
    }

    // Turns of the host's run loop, with the time its timers need.
    template <class Plugin> void idle(Plugin& p, int rounds)
    {
        for (int i = 0; i < rounds; ++i)
        {
            p.idleEditor();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::vector<unsigned long> screenshot(Window w, int width = 890, int height = 162)
    {
        XSync(display, False);
        XImage* image = XGetImage(display, w, 0, 0, width, height, AllPlanes, ZPixmap);
        std::vector<unsigned long> pixels;
        if (image == nullptr)
            return pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
        return pixels;
    }

    void click(int x, int y)
    {
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(display, parent, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, 0);
        XTestFakeButtonEvent(display, 1, True, 0);
        XTestFakeButtonEvent(display, 1, False, 0);
        XSync(display, False);
        idle(*plugin, 20);
    }

    Display* display = nullptr;
    Window parent = 0;
    std::unique_ptr<Vst3Plugin> plugin;
};

void writePpm(const std::string& path, const std::vector<unsigned long>& pixels)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return;
    std::fprintf(f, "P6\n890 162\n255\n");
    for (unsigned long p : pixels)
    {
        const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                      static_cast<unsigned char>(p)};
        std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
}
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
    idle(*plugin, 20);
    const std::vector<unsigned long> shot = screenshot(parent);
    writePpm("vst3-editor.ppm", shot);

    std::string message;
    auto vst2 = VstPlugin::load(ZRV4_MODULE, message);
    ASSERT_NE(vst2, nullptr) << message;
    vst2->open();
    const Window other = makeParent(200);
    ASSERT_TRUE(vst2->openEditor(reinterpret_cast<void*>(other)));
    idle(*vst2, 20);
    const std::vector<unsigned long> reference = screenshot(other);
    vst2->closeEditor();
    XDestroyWindow(display, other);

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
    idle(*plugin, 10);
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
        idle(*plugin, 1);
        plugin->closeEditor();
        ASSERT_EQ(plugin->timersRegistered() + plugin->descriptorsWatched(), 0) << round;
    }
    ASSERT_TRUE(plugin->openEditor(reinterpret_cast<void*>(parent)));
    idle(*plugin, 5);
    XDestroyWindow(display, parent);
    parent = 0;
    XSync(display, False);
    idle(*plugin, 5);
    plugin->closeEditor();
    EXPECT_EQ(plugin->timersRegistered() + plugin->descriptorsWatched(), 0);
    // The effect goes on: a new parent takes a new view.
    parent = makeParent(0);
    ASSERT_TRUE(plugin->openEditor(reinterpret_cast<void*>(parent)));
    idle(*plugin, 5);
}

// The host's content scale factor while the view is attached: the view asks the frame for the scaled size and shows the panel drawn at
// that scale; a factor between two scales takes the nearer. Dragging the
// window snaps to the offered sizes at the panel's aspect.
TEST_F(Vst3Editor, ContentScaleAndDraggingSizeTheViewAndItsPicture)
{
    const Window large = makeParent(200, 1780, 324);
    ASSERT_TRUE(plugin->openEditor(reinterpret_cast<void*>(large)));
    int width = 0, height = 0;
    EXPECT_TRUE(plugin->setEditorContentScale(2.0f));
    ASSERT_TRUE(plugin->editorRect(width, height));
    EXPECT_EQ(width, 1780);
    EXPECT_EQ(height, 324);
    ASSERT_FALSE(plugin->resizeRequests().empty());
    EXPECT_EQ(plugin->resizeRequests().back(), std::make_pair(1780, 324));
    idle(*plugin, 20);
    const std::vector<unsigned long> shot = screenshot(large, 1780, 324);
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
    XDestroyWindow(display, large);
}
