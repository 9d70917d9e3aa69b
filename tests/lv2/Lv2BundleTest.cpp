// The built bundle as a host reads it through lilv: every port with its
// properties, range, default and scale points, checked against the effect's
// parameter table, so that a description that drifts from the effect fails.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/ui/ui.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

#include "lv2/Lv2Ports.h"
#include "lv2/Lv2Uris.h"
#include "shell/FactoryPresets.h"

namespace
{

class Bundle : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        world = lilv_world_new();
        // The LV2 core bundle of Debian lv2-dev defines the plug-in classes.
        LilvNode* core = lilv_new_file_uri(world, nullptr, "/usr/lib/lv2/core.lv2/");
        lilv_world_load_bundle(world, core);
        lilv_node_free(core);
        lilv_world_load_specifications(world);
        lilv_world_load_plugin_classes(world);
        LilvNode* bundle = lilv_new_file_uri(world, nullptr, ZRV4_LV2_BUNDLE "/");
        lilv_world_load_bundle(world, bundle);
        lilv_node_free(bundle);
        LilvNode* uri = lilv_new_uri(world, ZRV4_LV2_URI);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
    }
    static void TearDownTestSuite()
    {
        lilv_world_free(world);
        world = nullptr;
    }

    // A node that frees itself.
    struct Node
    {
        LilvNode* node;
        explicit Node(LilvNode* n) : node(n) {}
        ~Node() { lilv_node_free(node); }
        operator const LilvNode*() const { return node; }
    };
    static Node uri(const char* text) { return Node(lilv_new_uri(world, text)); }

    static const LilvPort* port(uint32_t index) { return lilv_plugin_get_port_by_index(plugin, index); }
    static bool has(const LilvPort* p, const char* property)
    {
        return lilv_port_has_property(plugin, p, uri(property));
    }
    static std::string text(const LilvNode* n) { return n ? lilv_node_as_string(n) : ""; }

    static LilvWorld* world;
    static const LilvPlugin* plugin;
};

LilvWorld* Bundle::world = nullptr;
const LilvPlugin* Bundle::plugin = nullptr;

TEST_F(Bundle, DescribesThePluginWithItsMetadataAndUi)
{
    ASSERT_NE(plugin, nullptr);
    EXPECT_TRUE(lilv_plugin_verify(plugin));
    Node name(lilv_plugin_get_name(plugin));
    EXPECT_EQ(text(name), "ZRV4");
    Node author(lilv_plugin_get_author_name(plugin));
    EXPECT_EQ(text(author), "Tolvane Amps");
    EXPECT_EQ(text(lilv_plugin_class_get_uri(lilv_plugin_get_class(plugin))), LV2_CORE__DistortionPlugin);
    EXPECT_TRUE(lilv_plugin_has_feature(plugin, uri(LV2_CORE__hardRTCapable)));
    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    EXPECT_EQ(lilv_nodes_size(required), 0u);
    lilv_nodes_free(required);
    LilvNodes* licence = lilv_plugin_get_value(plugin, uri("http://usefulinc.com/ns/doap#license"));
    EXPECT_EQ(lilv_nodes_size(licence), 1u);
    lilv_nodes_free(licence);
    LilvNodes* minor = lilv_plugin_get_value(plugin, uri(LV2_CORE__minorVersion));
    ASSERT_EQ(lilv_nodes_size(minor), 1u);
    lilv_nodes_free(minor);

    LilvUIs* uis = lilv_plugin_get_uis(plugin);
    ASSERT_EQ(lilv_uis_size(uis), 1u);
    const LilvUI* ui = lilv_uis_get(uis, lilv_uis_begin(uis));
    EXPECT_EQ(text(lilv_ui_get_uri(ui)), ZRV4_LV2_UI_URI);
    EXPECT_TRUE(lilv_ui_is_a(ui, uri(LV2_UI__X11UI)));
    lilv_uis_free(uis);

    EXPECT_EQ(lilv_plugin_get_num_ports(plugin), Lv2Ports::count);
    EXPECT_TRUE(lilv_plugin_has_latency(plugin));
    EXPECT_EQ(lilv_plugin_get_latency_port_index(plugin), Lv2Ports::latency);
}

TEST_F(Bundle, AudioPortsComeFirstThenTheParametersThenTheLatency)
{
    ASSERT_NE(plugin, nullptr);
    for (uint32_t p = 0; p < 4; ++p)
    {
        EXPECT_TRUE(lilv_port_is_a(plugin, port(p), uri(LV2_CORE__AudioPort))) << p;
        EXPECT_EQ(lilv_port_is_a(plugin, port(p), uri(LV2_CORE__InputPort)), p < 2) << p;
    }
    const LilvPort* latency = port(Lv2Ports::latency);
    EXPECT_TRUE(lilv_port_is_a(plugin, latency, uri(LV2_CORE__OutputPort)));
    EXPECT_TRUE(lilv_port_is_a(plugin, latency, uri(LV2_CORE__ControlPort)));
    EXPECT_EQ(text(lilv_port_get_symbol(plugin, latency)), "latency");
    // The meters last, where sessions will keep finding them.
    const char* meters[] = {"input_peak", "output_peak", "clip"};
    for (uint32_t m = 0; m < 3; ++m)
    {
        EXPECT_TRUE(lilv_port_is_a(plugin, port(41 + m), uri(LV2_CORE__OutputPort))) << meters[m];
        EXPECT_EQ(text(lilv_port_get_symbol(plugin, port(41 + m))), meters[m]);
    }
}

// Each control port against the table: the VST name, a default that maps to
// the table's default, a range whose ends are the parameter's ends, the form
// of its kind, and scale points that map to the values whose effect label is
// the scale point's label.
TEST_F(Bundle, ControlPortsMatchTheParameterTable)
{
    ASSERT_NE(plugin, nullptr);
    for (int32_t i = 0; i < kNumParameters; ++i)
    {
        SCOPED_TRACE(ParameterTable::info(i).name);
        const ParameterInfo& info = ParameterTable::info(i);
        const LilvPort* p = port(Lv2Ports::portOf(i));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(lilv_port_is_a(plugin, p, uri(LV2_CORE__InputPort)));
        EXPECT_TRUE(lilv_port_is_a(plugin, p, uri(LV2_CORE__ControlPort)));
        Node name(lilv_port_get_name(plugin, p));
        EXPECT_EQ(text(name), info.kind == ParameterKind::onOff ? "Enabled" : info.name);

        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range(plugin, p, &def, &min, &max);
        ASSERT_TRUE(def && min && max);
        const float d = lilv_node_as_float(def), lo = lilv_node_as_float(min), hi = lilv_node_as_float(max);
        lilv_node_free(def);
        lilv_node_free(min);
        lilv_node_free(max);
        EXPECT_EQ(Lv2Ports::parameterValue(i, d), info.defaultValue);
        EXPECT_LE(lo, d);
        EXPECT_GE(hi, d);
        // The symbol and the plain view of the description (Bypass shows as
        // the host's enable switch, its plain value turned round).
        EXPECT_EQ(text(lilv_port_get_symbol(plugin, p)), info.symbol);
        const PlainRange& plain = ParameterTable::plain(i);
        EXPECT_EQ(lo, plain.minimum);
        EXPECT_EQ(hi, plain.maximum);
        EXPECT_EQ(d, i == kBypass ? 1.0f - plain.defaultValue : plain.defaultValue);

        const bool toggled = has(p, LV2_CORE__toggled);
        const bool enumeration = has(p, LV2_CORE__enumeration);
        if (info.kind == ParameterKind::calibration)
        {
            // Levels in dBu in 0.5 dB steps, the lowest named Off.
            EXPECT_FALSE(toggled || enumeration || has(p, LV2_CORE__integer));
            EXPECT_EQ(Lv2Ports::parameterValue(i, lo), 0.0f);
            EXPECT_EQ(Lv2Ports::parameterValue(i, hi), 1.0f);
            EXPECT_EQ(Lv2Ports::parameterValue(i, 4.0f), ParameterTable::valueOfStep(i, 29));
            LilvScalePoints* points = lilv_port_get_scale_points(plugin, p);
            ASSERT_TRUE(points != nullptr && lilv_scale_points_size(points) == 1u);
            const LilvScalePoint* off = lilv_scale_points_get(points, lilv_scale_points_begin(points));
            EXPECT_EQ(text(lilv_scale_point_get_label(off)), "Off");
            EXPECT_EQ(lilv_node_as_float(lilv_scale_point_get_value(off)), lo);
            lilv_scale_points_free(points);
            continue;
        }
        switch (info.kind)
        {
        case ParameterKind::continuous:
            EXPECT_FALSE(toggled || enumeration || has(p, LV2_CORE__integer));
            EXPECT_EQ(Lv2Ports::parameterValue(i, lo), 0.0f);
            EXPECT_EQ(Lv2Ports::parameterValue(i, hi), 1.0f);
            // A logarithmic port's slider has the knob's law: its middle,
            // the geometric mean of the bounds, is the knob's middle.
            EXPECT_EQ(has(p, LV2_PORT_PROPS__logarithmic), plain.logarithmic) << i;
            if (plain.logarithmic)
            {
                EXPECT_NEAR(Lv2Ports::parameterValue(i, std::sqrt(lo * hi)), 0.5f, 1e-6f) << i;
            }
            break;
        case ParameterKind::toggle:
        case ParameterKind::panelView:
            EXPECT_TRUE(toggled);
            EXPECT_EQ(Lv2Ports::parameterValue(i, lo), 0.0f);
            EXPECT_EQ(Lv2Ports::parameterValue(i, hi), 1.0f);
            break;
        case ParameterKind::onOff:
        {
            EXPECT_TRUE(toggled);
            LilvNode* designation = lilv_port_get(plugin, p, uri(LV2_CORE__designation));
            EXPECT_EQ(text(designation), LV2_CORE__enabled);
            lilv_node_free(designation);
            // Enabled is the effect's Bypass turned round.
            EXPECT_EQ(Lv2Ports::parameterValue(i, hi), 0.0f);
            EXPECT_EQ(Lv2Ports::parameterValue(i, lo), 1.0f);
            break;
        }
        default:
            EXPECT_TRUE(enumeration && has(p, LV2_CORE__integer));
            break;
        }
        EXPECT_EQ(has(p, LV2_PORT_PROPS__notAutomatic), !info.automatable);

        LilvScalePoints* points = lilv_port_get_scale_points(plugin, p);
        const unsigned expected = static_cast<unsigned>(ParameterTable::positions(i));
        if (info.kind != ParameterKind::panelView)
        {
            EXPECT_EQ(points ? lilv_scale_points_size(points) : 0u, expected);
        }
        EXPECT_EQ(points ? lilv_scale_points_size(points) : 0u, static_cast<unsigned>(plain.numChoices));
        LILV_FOREACH(scale_points, it, points)
        {
            const LilvScalePoint* sp = lilv_scale_points_get(points, it);
            std::string label = text(lilv_scale_point_get_label(sp));
            const float v = Lv2Ports::parameterValue(i, lilv_node_as_float(lilv_scale_point_get_value(sp)));
            const float plainValue = lilv_node_as_float(lilv_scale_point_get_value(sp));
            const PlainChoice* choice = nullptr;
            for (int c = 0; c < plain.numChoices; ++c)
                if (plain.choices[c].value == plainValue)
                    choice = &plain.choices[c];
            ASSERT_NE(choice, nullptr) << plainValue;
            EXPECT_EQ(label, choice->label);
            if (info.kind == ParameterKind::panelView)
                EXPECT_EQ(label, v == 1.0f ? "Back" : "Front");
            else if (info.kind == ParameterKind::cabinet) // full names; the short label is for the panel
                EXPECT_EQ(label, ParameterTable::cabinetName(ParameterTable::cabinetFor(v)));
            else
            {
                const size_t times = label.find("\u00d7");
                if (times != std::string::npos)
                    label.replace(times, std::string("\u00d7").size(), "x");
                EXPECT_EQ(label, ParameterTable::label(i, v, OversamplingFactor::x4));
            }
        }
        if (points)
            lilv_scale_points_free(points);
    }
}

// The factory presets as hosts load them: listed by lilv with their labels,
// and restoring each sets exactly the ports of the parameters the preset
// sets, to the port values of the preset's values.
LV2_URID floatType = 0;

TEST_F(Bundle, FactoryPresetsAreListedAndRestoreTheirPortValues)
{
    ASSERT_NE(plugin, nullptr);
    static std::vector<std::string> uris;
    LV2_URID_Map map{nullptr,
                     [](LV2_URID_Map_Handle, const char* uri) -> LV2_URID
                     {
                         for (size_t i = 0; i < uris.size(); ++i)
                             if (uris[i] == uri)
                                 return static_cast<LV2_URID>(i + 1);
                         uris.push_back(uri);
                         return static_cast<LV2_URID>(uris.size());
                     }};
    floatType = map.map(map.handle, LV2_ATOM__Float);
    LilvNodes* presets = lilv_plugin_get_related(plugin, uri(LV2_PRESETS__Preset));
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(lilv_nodes_size(presets), static_cast<unsigned>(FactoryPresets::count()));
    int found = 0;
    LILV_FOREACH(nodes, i, presets)
    {
        const LilvNode* preset = lilv_nodes_get(presets, i);
        lilv_world_load_resource(world, preset);
        LilvNodes* labels = lilv_world_find_nodes(world, preset, uri(LILV_NS_RDFS "label"), nullptr);
        ASSERT_NE(labels, nullptr);
        const std::string label = text(lilv_nodes_get_first(labels));
        lilv_nodes_free(labels);
        const int index = FactoryPresets::find(label.c_str());
        ASSERT_GE(index, 0) << label;
        ++found;

        LilvState* state = lilv_state_new_from_world(world, &map, preset);
        ASSERT_NE(state, nullptr) << label;
        std::map<std::string, float> restored;
        lilv_state_restore(
            state, nullptr,
            [](const char* symbol, void* data, const void* value, uint32_t size, uint32_t type)
            {
                // Only floats count: hosts that set control ports take those.
                if (size == sizeof(float) && type == floatType)
                    (*static_cast<std::map<std::string, float>*>(data))[symbol] =
                        *static_cast<const float*>(value);
            },
            &restored, 0, nullptr);
        lilv_state_free(state);

        float values[kNumParameters];
        ASSERT_TRUE(FactoryPresets::values(index, values));
        size_t presetParameters = 0;
        for (int32_t p = 0; p < kNumParameters; ++p)
        {
            if (!FactoryPresets::isPresetParameter(p))
                continue;
            ++presetParameters;
            const char* symbol = ParameterTable::info(p).symbol;
            ASSERT_EQ(restored.count(symbol), 1u) << label << " " << symbol;
            // The port value takes the effect to the preset's value.
            EXPECT_FLOAT_EQ(Lv2Ports::parameterValue(p, restored[symbol]), values[p])
                << label << " " << symbol;
        }
        EXPECT_EQ(restored.size(), presetParameters) << label;
    }
    lilv_nodes_free(presets);
    EXPECT_EQ(found, FactoryPresets::count());
}

TEST_F(Bundle, LevelsAreInDecibelsAndSymbolsAreUnique)
{
    ASSERT_NE(plugin, nullptr);
    for (int32_t i : {kInputLevel, kOutputLevel})
    {
        LilvNode* unit = lilv_port_get(plugin, port(Lv2Ports::firstParameter + i), uri(LV2_UNITS__unit));
        EXPECT_EQ(text(unit), LV2_UNITS__db);
        lilv_node_free(unit);
    }
    for (uint32_t a = 0; a < Lv2Ports::count; ++a)
        for (uint32_t b = a + 1; b < Lv2Ports::count; ++b)
            EXPECT_NE(text(lilv_port_get_symbol(plugin, port(a))),
                      text(lilv_port_get_symbol(plugin, port(b))));
}

// The mapping between port values and the effect's values, by what a host
// may write: every choice and switch both ways exactly, knob and level
// positions to within float rounding, NaN as the effect's own table takes it,
// and values between choices or outside the range to the nearest choice.
TEST(PortMapping, EveryValueAHostWritesGivesAValueTheEffectTakes)
{
    using Lv2Ports::parameterValue;
    using Lv2Ports::portValue;
    for (int32_t i = 0; i < kNumParameters; ++i)
    {
        SCOPED_TRACE(ParameterTable::info(i).name);
        EXPECT_EQ(parameterValue(i, std::nanf("")), 0.0f);
        for (float v : {0.0f, 0.5f, 1.0f})
        {
            if (ParameterTable::info(i).kind != ParameterKind::continuous &&
                ParameterTable::info(i).kind != ParameterKind::channel &&
                ParameterTable::info(i).kind != ParameterKind::oversampling && v == 0.5f)
                continue;
            EXPECT_EQ(parameterValue(i, portValue(i, v)), v) << v;
        }
        if (ParameterTable::info(i).kind == ParameterKind::continuous)
        {
            // The gate's ports hold dB and ms on scales of their own: their
            // float rounding is absolute there, a few 1e-8 of the value.
            const bool gate = i == kGate || i == kGateRelease;
            for (float v = 0.001f; v < 1.0f; v += 0.0371f)
                EXPECT_NEAR(parameterValue(i, portValue(i, v)), v, gate ? 1e-7f : 5e-7f * v) << v;
        }
    }
    EXPECT_EQ(parameterValue(kGainLead, 3.3f), 3.3f / 10.0f);
    EXPECT_EQ(parameterValue(kGainLead, 11.0f), 1.0f);
    EXPECT_EQ(parameterValue(kGainLead, -1.0f), 0.0f);
    EXPECT_NEAR(parameterValue(kInputLevel, -6.0206f), 0.25f, 1e-6f);
    EXPECT_EQ(parameterValue(kInputLevel, -60.0f), 0.0f);
    EXPECT_EQ(parameterValue(kOutputLevel, 40.0f), 1.0f);
    EXPECT_EQ(parameterValue(kChannel, 1.4f), 0.5f);
    EXPECT_EQ(parameterValue(kChannel, 7.0f), 1.0f);
    EXPECT_EQ(parameterValue(kChannel, -3.0f), 0.0f);
    EXPECT_EQ(parameterValue(kOversampling, 5.0f), 0.5f);
    EXPECT_EQ(parameterValue(kOversampling, 100.0f), 1.0f);
    EXPECT_EQ(parameterValue(kPluginMode, 0.7f), 1.0f);
    EXPECT_EQ(parameterValue(kBypass, 0.0f), 1.0f);
    // The effect's values between the choices show as the choice they select.
    EXPECT_EQ(portValue(kChannel, 0.3f), 1.0f);
    EXPECT_EQ(portValue(kOversampling, 0.0001f), 4.0f);
    EXPECT_EQ(portValue(kBypass, 0.999f), 1.0f);
}

} // namespace
