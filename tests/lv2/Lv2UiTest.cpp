// The LV2 UI of this build loaded through its descriptor as a host loads it:
// embedded under a parent window (ui:parent), driven by the idle interface,
// fed port events, its edits caught at the write function. Its panel is
// compared with the VST module's editor, opened by the host layer beside it.
// Both run in a private X server, so that no other test steals the clicks.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "editor/PanelLayout.h"
#include "lv2/Lv2Ports.h"
#include "lv2/Lv2Uris.h"
#include "shell/ParameterTable.h"
#include "tests/MissingResource.h"
#include "tests/editor/EditorScreen.h"
#include "tests/editor/ResourceImage.h"
#include "tests/harness/Lv2Plugin.h"
#include "tests/harness/VstPlugin.h"

namespace
{

constexpr int width = 890;
constexpr int height = 162;
// Window positions on the private screen: the LV2 UI above, the VST editor below.
constexpr int lv2Top = 0;
constexpr int vstTop = 300;

struct Write
{
    uint32_t port;
    float value;
};

// The host's URI map.
std::map<std::string, LV2_URID> uris;
LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri)
{
    return uris.emplace(uri, static_cast<LV2_URID>(uris.size() + 1)).first->second;
}
LV2_URID_Map uridMap{nullptr, mapUri};

// A user cabinet folder with two files (their content is the plug-in's
// concern, not the UI's).
std::string cabinetFolder;

class Lv2Ui : public EditorScreen
{
  protected:
    static void SetUpTestSuite()
    {
        startPrivateServer();
        char pattern[] = "/tmp/zrv4-lv2ui-XXXXXX";
        const std::string data = mkdtemp(pattern);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        cabinetFolder = data + "/zrv4/cabinets";
        mkdir((data + "/zrv4").c_str(), 0755);
        mkdir(cabinetFolder.c_str(), 0755);
        for (const char* name : {"/a.wav", "/b.flac"})
            std::fclose(std::fopen((cabinetFolder + name).c_str(), "w"));
    }
    static void TearDownTestSuite()
    {
        stopPrivateServer();
        std::system(("rm -rf '" + cabinetFolder.substr(0, cabinetFolder.size() - std::strlen("/zrv4/cabinets")) + "'").c_str());
    }

    void SetUp() override
    {
        EditorScreen::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        library = dlopen(ZRV4_LV2_BUNDLE "/zrv4_ui.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor"));
        ASSERT_NE(entry, nullptr);
        descriptor = entry(0);
        ASSERT_NE(descriptor, nullptr);
        EXPECT_STREQ(descriptor->URI, ZRV4_LV2_UI_URI);
        EXPECT_EQ(entry(1), nullptr);

        makeParent(0, lv2Top, width, height);
        const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(parent)};
        const LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
        const LV2_Feature mapFeature{LV2_URID__map, &uridMap};
        const LV2_Feature* features[] = {&parentFeature, &idleFeature, &mapFeature, nullptr};
        LV2UI_Widget widget = nullptr;
        ui = descriptor->instantiate(descriptor, ZRV4_LV2_URI, ZRV4_LV2_BUNDLE, &Lv2Ui::write, this, &widget,
                                     features);
        ASSERT_NE(ui, nullptr);
        EXPECT_NE(widget, nullptr);
        idleInterface =
            static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
        ASSERT_NE(idleInterface, nullptr);
        idleRound = [this]
        {
            EXPECT_EQ(idleInterface->idle(ui), 0);
            if (vst)
                vst->idleEditor();
        };
        idleRounds = 6;
        // A host sends every control input's value once the UI is up.
        for (int32_t i = 0; i < kNumParameters; ++i)
            portEvent(i, Lv2Ports::defaultValue(i));
        idle();
    }

    void TearDown() override
    {
        if (ui != nullptr)
            descriptor->cleanup(ui);
        vst.reset();
        EditorScreen::TearDown();
        if (library != nullptr)
            dlclose(library);
    }

    static void write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol,
                      const void* buffer)
    {
        auto* self = static_cast<Lv2Ui*>(controller);
        if (protocol != 0) // an atom event (atom:eventTransfer, by whichever map the UI has)
        {
            EXPECT_EQ(port, Lv2Ports::atomControl);
            const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
            self->atomWrites.emplace_back(bytes, bytes + size);
            return;
        }
        EXPECT_EQ(size, sizeof(float));
        EXPECT_EQ(protocol, 0u);
        self->writes.push_back({port, *static_cast<const float*>(buffer)});
    }

    void portEvent(int32_t parameter, float value)
    {
        descriptor->port_event(ui, Lv2Ports::portOf(parameter), sizeof(float),
                               0, &value);
    }

    // The VST module's editor below the LV2 UI, with Panel View as given.
    std::vector<uint32_t> vstPanel(float panelView)
    {
        if (!vst)
        {
            std::string error;
            vst = VstPlugin::load(ZRV4_MODULE, error);
            EXPECT_NE(vst, nullptr) << error;
            if (!vst)
                return {};
            vst->open();
            vstParent = screen->createWindow(0, vstTop, width, height);
            EXPECT_TRUE(vst->openEditor(reinterpret_cast<void*>(vstParent)));
        }
        vst->setParameter(kPanelView, panelView);
        idle();
        return screen->grab(vstParent, width, height);
    }

    std::vector<uint32_t> lv2Panel() { return grab(); }

    // The plug-in's answer on its notify port: the cabinet file it plays
    // (or, as refusal, why it refused one).
    void announce(const std::string& path, bool refusal = false)
    {
        uint8_t buffer[512];
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &uridMap);
        lv2_atom_forge_set_buffer(&forge, buffer, sizeof(buffer));
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_object(&forge, &frame, 0, mapUri(nullptr, LV2_PATCH__Set));
        lv2_atom_forge_key(&forge, mapUri(nullptr, LV2_PATCH__property));
        lv2_atom_forge_urid(
            &forge, mapUri(nullptr, refusal ? ZRV4_LV2_CABINET_REFUSAL_URI : ZRV4_LV2_CABINET_FILE_URI));
        lv2_atom_forge_key(&forge, mapUri(nullptr, LV2_PATCH__value));
        if (refusal)
            lv2_atom_forge_string(&forge, path.c_str(), static_cast<uint32_t>(path.size()));
        else
            lv2_atom_forge_path(&forge, path.c_str(), static_cast<uint32_t>(path.size()));
        lv2_atom_forge_pop(&forge, &frame);
        descriptor->port_event(ui, Lv2Ports::atomNotify,
                               static_cast<uint32_t>(sizeof(LV2_Atom) + reinterpret_cast<LV2_Atom*>(buffer)->size),
                               mapUri(nullptr, LV2_ATOM__eventTransfer), buffer);
        idle();
    }

    // A click on the cabinet selector's left arrow (step -1) or elsewhere
    // on it (step +1), after which the writes are the click's.
    void stepCabinet(int step)
    {
        writes.clear();
        atomWrites.clear();
        const panel_layout::Control& row = *panel_layout::controlOf(kCabinet);
        click(static_cast<int>(row.x) + (step < 0 ? 5 : 120), static_cast<int>(row.y) + 32);
    }

    static std::string sentPath(const std::vector<uint8_t>& atom)
    {
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(atom.data());
        EXPECT_EQ(object->body.otype, mapUri(nullptr, LV2_PATCH__Set));
        const std::string bytes(atom.begin(), atom.end());
        for (const char* name : {"/a.wav", "/b.flac"})
            if (bytes.find(cabinetFolder + name) != std::string::npos)
                return cabinetFolder + name;
        return {};
    }

    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle ui = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    unsigned long vstParent = 0;
    std::unique_ptr<VstPlugin> vst;
    std::vector<Write> writes;
    std::vector<std::vector<uint8_t>> atomWrites;
};

TEST_F(Lv2Ui, ShowsThePanelOfTheVstEditor)
{
    const std::vector<uint32_t> front = lv2Panel();
    ASSERT_EQ(front.size(), static_cast<size_t>(width * height));
    EXPECT_EQ(front, vstPanel(0.0f));
    EXPECT_TRUE(writes.empty());
}

TEST_F(Lv2Ui, ChannelSelectorClicksWriteTheChannelPort)
{
    const struct
    {
        int offset;
        float port;
    } cases[] = {{400, 2.0f}, {200, 1.0f}};
    for (const auto& c : cases)
    {
        writes.clear();
        click(215 + c.offset, 78);
        ASSERT_EQ(writes.size(), 1u) << "offset " << c.offset;
        EXPECT_EQ(writes[0].port, Lv2Ports::portOf(kChannel));
        EXPECT_EQ(writes[0].value, c.port);
    }
}

TEST_F(Lv2Ui, KnobDragsWriteKnobPositions)
{
    // Gain Clean from 5: 40 pixels up is a fifth of the travel, 7 of 10.
    drag({{164, 49}, {164, 29}, {164, 9}});
    ASSERT_GE(writes.size(), 2u);
    for (const Write& w : writes)
        EXPECT_EQ(w.port, Lv2Ports::portOf(kGainClean));
    EXPECT_NEAR(writes.back().value, 7.0f, 1e-4f);
}

TEST_F(Lv2Ui, PanelViewPortEventTurnsTheFace)
{
    const std::vector<uint32_t> front = lv2Panel();
    portEvent(kPanelView, 1.0f);
    idle();
    const std::vector<uint32_t> back = lv2Panel();
    EXPECT_NE(back, front);
    // The VST 2.4 editor's back, but for the cabinet selector, its lock switch
    // (a 28-pixel picture) and caption, and the gate's printing, knobs and
    // lamp, which only the LV2 UI has.
    const std::vector<uint32_t> vstBack = vstPanel(1.0f);
    auto inRect = [](size_t i, long left, long top, long w, long h)
    {
        const long x = static_cast<long>(i % width) - left, y = static_cast<long>(i / width) - top;
        return x >= 0 && y >= 0 && x < w && y < h;
    };
    auto within = [&](size_t i, int32_t index, long w, long h)
    {
        const panel_layout::Control& c = *panel_layout::controlOf(index);
        return inRect(i, c.x, c.y, w, h);
    };
    long outside = 0, inside = 0;
    for (size_t i = 0; i < back.size() && i < vstBack.size(); ++i)
    {
        const bool in = within(i, kCabinet, panel_layout::cabinet_selector::pictureWidth,
                               panel_layout::cabinet_selector::pictureHeight) ||
                        within(i, kCabinetLock, 28, 28) || within(i, kGate, 80, 80) ||
                        within(i, kGateRelease, 80, 80) ||
                        inRect(i, panel_layout::lock_cover::x, panel_layout::lock_cover::y,
                               panel_layout::lock_cover::pictureWidth, panel_layout::lock_cover::pictureHeight) ||
                        inRect(i, panel_layout::gate_cover::x, panel_layout::gate_cover::y,
                               panel_layout::gate_cover::pictureWidth, panel_layout::gate_cover::pictureHeight);
        (in ? inside : outside) += back[i] != vstBack[i];
    }
    EXPECT_EQ(back.size(), vstBack.size());
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 500);
    portEvent(kPanelView, 0.0f);
    idle();
    EXPECT_EQ(lv2Panel(), front);
    // The face follows the host; the UI writes nothing back for it.
    EXPECT_TRUE(writes.empty());
}

// The plug-in's meter ports on the back face: a block peaking at half
// scale reads -6.0 dB; a block with a full-scale sample, followed by
// silent blocks before the UI looks, still lights the input to the top and
// the clip lamp. The ports fall silent once their hold has passed.
TEST_F(Lv2Ui, MetersShowThePluginsPeakPorts)
{
    std::string error;
    auto plugin = Lv2Plugin::load(ZRV4_LV2_URI, 48000.0, 256, error, ZRV4_LV2_BUNDLE);
    ASSERT_NE(plugin, nullptr) << error;
    plugin->activate();
    auto play = [&](float peak, int blocks = 1)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (uint32_t c = 0; c < 2; ++c)
                std::fill_n(plugin->audioInput(c), 256, 0.0f);
            plugin->audioInput(0)[10] = peak;
            plugin->audioInput(1)[20] = -peak / 4;
            plugin->run(256);
        }
    };
    const uint32_t ports[3] = {Lv2Ports::inputPeak, Lv2Ports::outputPeak, Lv2Ports::clipped};
    // The host passes the ports' values before each of the UI's idles.
    idleRound = [&]
    {
        for (uint32_t port : ports)
            descriptor->port_event(ui, port, sizeof(float), 0, plugin->controlBuffer(port));
        EXPECT_EQ(idleInterface->idle(ui), 0);
    };
    float values[kNumParameters];
    for (int32_t i = 0; i < kNumParameters; ++i)
        values[i] = ParameterTable::info(i).defaultValue;
    values[kPanelView] = 1.0f;
    portEvent(kPanelView, 1.0f);
    auto expectMeters = [&](int inputLamps, bool clip, const char* inputLine)
    {
        const float output = plugin->control("output_peak");
        ASSERT_GT(output, 0.0f);
        const int outputLamps =
            std::min(20, static_cast<int>(std::floor((20.0f * std::log10(output) + 60.0f) / 3.0f)));
        idle();
        std::vector<uint32_t> expected = expected_panel::expectedPanel(decodeResource, true, values);
        expected_panel::addCabinetSelector(expected, decodeResource, "OFF");
        expected_panel::addGate(expected, decodeResource, values);
        const std::string lines[2] = {inputLine, "NOT CALIBRATED"};
        expected_panel::addMeters(expected, decodeResource, inputLamps, outputLamps, clip, lines);
        EXPECT_EQ(expected_panel::differingPixels(lv2Panel(), expected), 0) << inputLine;
    };
    play(0.5f);
    EXPECT_EQ(plugin->control("input_peak"), 0.5f);
    EXPECT_EQ(plugin->control("clip"), 0.0f);
    expectMeters(17, false, "IN -6.0 DBFS");
    play(1.0f);
    play(0.0f, 3);
    EXPECT_EQ(plugin->control("input_peak"), 1.0f);
    EXPECT_EQ(plugin->control("clip"), 1.0f);
    expectMeters(20, true, "IN 0.0 DBFS");
    play(0.0f, 40); // over two tenths of a second
    EXPECT_EQ(plugin->control("input_peak"), 0.0f);
    EXPECT_EQ(plugin->control("clip"), 0.0f);
}

TEST_F(Lv2Ui, PortEventsMoveTheControls)
{
    // Lead selected and Gain Lead at 10 from the host: the panel equals the
    // VST editor given the same values.
    portEvent(kChannel, 2.0f);
    portEvent(kGainLead, 10.0f);
    idle();
    const std::vector<uint32_t> shown = lv2Panel();
    vstPanel(0.0f);
    vst->setParameter(kChannel, 1.0f);
    vst->setParameter(kGainLead, 1.0f);
    EXPECT_EQ(shown, vstPanel(0.0f));
}

// Where the host maps URIs, the cabinet list goes on after User IR with the
// files of the user cabinet folder: stepping onto one sends the plug-in a
// patch:Set of its path, and User IR is selected when the plug-in answers
// that it plays it; the file the plug-in announces stands at its own place
// in the list.
TEST_F(Lv2Ui, CabinetSelectorOffersTheUserFolderAndSetsTheFile)
{
    // Asked at once which file the plug-in plays.
    ASSERT_EQ(atomWrites.size(), 1u);
    EXPECT_EQ(reinterpret_cast<const LV2_Atom_Object*>(atomWrites[0].data())->body.otype,
              mapUri(nullptr, LV2_PATCH__Get));
    const float user = static_cast<float>(ParameterTable::userCabinet());
    portEvent(kPanelView, 1.0f);
    portEvent(kCabinet, user);
    idle();
    stepCabinet(1); // after User IR: the first file
    ASSERT_EQ(atomWrites.size(), 1u);
    EXPECT_EQ(sentPath(atomWrites[0]), cabinetFolder + "/a.wav");
    EXPECT_TRUE(writes.empty()) << "nothing is selected before the plug-in answers";
    announce(cabinetFolder + "/a.wav");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].port, Lv2Ports::portOf(kCabinet));
    EXPECT_EQ(writes[0].value, user);

    // The plug-in plays b: the list's last entry, after which comes Off.
    announce(cabinetFolder + "/b.flac");
    stepCabinet(1);
    EXPECT_TRUE(atomWrites.empty());
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].value, 0.0f);
}

// A file the plug-in refuses (it answers with another file, here none,
// after the reason, which the panel shows): nothing is selected, the arrow
// goes on to the next file, and from then on steps past the refused one,
// where it used to try the same file again; until the file changes.
TEST_F(Lv2Ui, CabinetArrowStepsPastFilesThePluginRefuses)
{
    const float user = static_cast<float>(ParameterTable::userCabinet());
    portEvent(kPanelView, 1.0f);
    portEvent(kCabinet, user);
    idle();
    stepCabinet(1);
    ASSERT_EQ(atomWrites.size(), 1u);
    EXPECT_EQ(sentPath(atomWrites[0]), cabinetFolder + "/a.wav");
    atomWrites.clear();
    const std::vector<uint32_t> before = lv2Panel();
    announce("\"a\" is empty", true);
    EXPECT_NE(lv2Panel(), before) << "the reason is shown";
    announce("");
    ASSERT_EQ(atomWrites.size(), 1u) << "the arrow goes on to the next file";
    EXPECT_EQ(sentPath(atomWrites[0]), cabinetFolder + "/b.flac");
    EXPECT_TRUE(writes.empty());
    announce(cabinetFolder + "/b.flac");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].value, user);

    // Back from b: past the refused a to the last cabinet.
    stepCabinet(-1);
    EXPECT_TRUE(atomWrites.empty());
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].value, user - 1.0f);
    // a mended: offered again.
    FILE* mended = std::fopen((cabinetFolder + "/a.wav").c_str(), "w");
    std::fputs("RIFF", mended);
    std::fclose(mended);
    portEvent(kCabinet, user);
    announce(cabinetFolder + "/b.flac");
    stepCabinet(-1);
    ASSERT_EQ(atomWrites.size(), 1u);
    EXPECT_EQ(sentPath(atomWrites[0]), cabinetFolder + "/a.wav");
}

} // namespace

// A host that gives ui:scaleFactor 2 as an option: the UI asks by ui:resize
// for the panel's size at 200 % and shows the panel drawn at that scale. A
// later factor through the options interface, and a size the host gives the
// window, change the scale again.
// A host that names no parent window shows the panel's own top-level window;
// a URID map without its function is taken as no map, not called.
TEST_F(Lv2Ui, WithoutAParentOrAUsableMapThePanelHasItsOwnWindow)
{
    LV2_URID_Map emptyMap{nullptr, nullptr};
    const LV2_Feature mapFeature{LV2_URID__map, &emptyMap};
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle own =
        descriptor->instantiate(descriptor, ZRV4_LV2_URI, ZRV4_LV2_BUNDLE, &Lv2Ui::write, this, &widget, features);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(widget, nullptr);
    descriptor->cleanup(own);
}

TEST_F(Lv2Ui, ScaleFactorOptionSizesThePanelAndItsPicture)
{
    static std::vector<std::string> uris;
    LV2_URID_Map map{nullptr, [](LV2_URID_Map_Handle, const char* uri) -> LV2_URID
                     {
                         for (size_t i = 0; i < uris.size(); ++i)
                             if (uris[i] == uri)
                                 return static_cast<LV2_URID>(i + 1);
                         uris.emplace_back(uri);
                         return static_cast<LV2_URID>(uris.size());
                     }};
    std::vector<std::pair<int, int>> sizes;
    LV2UI_Resize resize{&sizes, [](LV2UI_Feature_Handle handle, int w, int h)
                        {
                            static_cast<std::vector<std::pair<int, int>>*>(handle)->emplace_back(w, h);
                            return 0;
                        }};
    float factor = 2.0f;
    const LV2_URID scaleKey = map.map(nullptr, LV2_UI__scaleFactor);
    const LV2_URID floatType = map.map(nullptr, LV2_ATOM__Float);
    LV2_Options_Option options[] = {{LV2_OPTIONS_INSTANCE, 0, scaleKey, sizeof(float), floatType, &factor},
                                    {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    const unsigned long window = screen->createWindow(0, 400, 1780, 324);
    const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(window)};
    const LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
    const LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature optionsFeature{LV2_OPTIONS__options, options};
    const LV2_Feature resizeFeature{LV2_UI__resize, &resize};
    const LV2_Feature* features[] = {&parentFeature, &idleFeature, &mapFeature, &optionsFeature, &resizeFeature, nullptr};
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle scaled =
        descriptor->instantiate(descriptor, ZRV4_LV2_URI, ZRV4_LV2_BUNDLE, &Lv2Ui::write, this, &widget, features);
    ASSERT_NE(scaled, nullptr);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back(), std::make_pair(1780, 324));
    for (int32_t i = 0; i < kNumParameters; ++i)
    {
        const float value = Lv2Ports::defaultValue(i);
        descriptor->port_event(scaled, Lv2Ports::portOf(i), sizeof(float), 0,
                               &value);
    }
    idle(6, [&] { idleInterface->idle(scaled); });
    EXPECT_EQ(expected_panel::differingPixels(screen->grab(window, 1780, 324), expected_panel::defaultFront(200)), 0);

    const auto* optionsInterface =
        static_cast<const LV2_Options_Interface*>(descriptor->extension_data(LV2_OPTIONS__interface));
    ASSERT_NE(optionsInterface, nullptr);
    factor = 1.5f;
    EXPECT_EQ(optionsInterface->set(scaled, options), uint32_t{LV2_OPTIONS_SUCCESS});
    EXPECT_EQ(sizes.back(), std::make_pair(1335, 243));
    const auto* hostSized = static_cast<const LV2UI_Resize*>(descriptor->extension_data(LV2_UI__resize));
    ASSERT_NE(hostSized, nullptr);
    EXPECT_EQ(hostSized->ui_resize(scaled, 1000, 200), 0);
    idle(6, [&] { idleInterface->idle(scaled); });
    EXPECT_EQ(expected_panel::differingPixels(screen->grab(window, 890, 162), expected_panel::defaultFront(100)), 0)
        << "a window too small for 150 % shows the panel at 100 %";
    descriptor->cleanup(scaled);
    screen->destroyWindow(window);
}
