// zrv4-lv2ttl: writes manifest.ttl, zrv4.ttl and presets.ttl of the LV2
// bundle from the parameter table, the LV2 port mapping and the factory
// presets, so that the description always matches the effect and its adapters.
//
//   zrv4-lv2ttl OUTDIR VERSION LICENSE-URI DSP-BINARY UI-BINARY
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lv2/Lv2Ports.h"
#include "lv2/Lv2Uris.h"
#include "shell/FactoryPresets.h"

namespace
{

struct MeterPort
{
    uint32_t port;
    const char* symbol;
    const char* name;
};
const MeterPort meterPorts[] = {{Lv2Ports::inputPeak, "input_peak", "Input Peak"},
                                {Lv2Ports::outputPeak, "output_peak", "Output Peak"},
                                {Lv2Ports::clipped, "clip", "Clip"}};

// A Turtle literal for a number: an integer for integer ports, otherwise a
// decimal with a point, so that every value of a port has the same type.
std::string decimal(float v, bool integer = false)
{
    if (integer)
        return std::to_string(static_cast<long>(v));
    char text[32];
    std::snprintf(text, sizeof(text), "%.7g", static_cast<double>(v));
    std::string s = text;
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s;
}

// Escapes a string for a Turtle "..." literal.
std::string quoted(const char* text)
{
    std::string s = "\"";
    for (const char* c = text; *c != '\0'; ++c)
    {
        if (*c == '"' || *c == '\\')
            s += '\\';
        s += *c;
    }
    return s + "\"";
}

const char* header = "# Written by tools/lv2ttl from shell/ParameterTable and lv2/Lv2Ports: do not edit.\n"
                     "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
                     "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                     "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                     "@prefix log:   <http://lv2plug.in/ns/ext/log#> .\n"
                     "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                     "@prefix mod:   <http://moddevices.com/ns/mod#> .\n"
                     "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                     "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
                     "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
                     "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                     "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                     "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                     "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                     "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                     "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                     "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
                     "@prefix work:  <http://lv2plug.in/ns/ext/worker#> .\n\n";

// The audio ports, 0 to 3.
struct AudioPort
{
    const char* symbol;
    const char* name;
    bool input;
};
const AudioPort audioPorts[] = {
    {"in_l", "In L", true},
    {"in_r", "In R", true},
    {"out_l", "Out L", false},
    {"out_r", "Out R", false},
};

// A parameter's control port: its plain form, range, choices and unit, as
// the description gives them; Bypass as the host's enable switch.
void writeControl(FILE* f, uint32_t index, int32_t parameter)
{
    const PlainRange& plain = ParameterTable::plain(parameter);
    const bool integer = plain.form != PlainForm::knob && plain.form != PlainForm::level;
    std::fprintf(f, "    [\n        a lv2:InputPort , lv2:ControlPort ;\n");
    std::fprintf(f, "        lv2:index %u ;\n        lv2:symbol %s ;\n        lv2:name %s ;\n", index,
                 quoted(ParameterTable::info(parameter).symbol).c_str(),
                 quoted(Lv2Ports::name(parameter)).c_str());
    std::fprintf(f, "        lv2:default %s ;\n        lv2:minimum %s ;\n        lv2:maximum %s ;\n",
                 decimal(Lv2Ports::defaultValue(parameter), integer).c_str(),
                 decimal(plain.minimum, integer).c_str(), decimal(plain.maximum, integer).c_str());
    if (parameter == kBypass)
        std::fprintf(f, "        lv2:designation lv2:enabled ;\n");
    if (plain.form == PlainForm::toggle)
        std::fprintf(f, "        lv2:portProperty lv2:toggled , lv2:integer ;\n");
    else if (plain.form == PlainForm::choice)
        std::fprintf(f, "        lv2:portProperty lv2:integer , lv2:enumeration ;\n");
    if (!ParameterTable::info(parameter).automatable)
        std::fprintf(f, "        lv2:portProperty pprops:notAutomatic ;\n");
    if (plain.logarithmic) // a host's slider then has the panel's knob law
        std::fprintf(f, "        lv2:portProperty pprops:logarithmic ;\n");
    if (plain.unit != nullptr)
        std::fprintf(f, "        units:unit units:%s ;\n", plain.unit);
    if (ParameterTable::info(parameter).kind == ParameterKind::calibration)
    {
        // dBu is not in the units vocabulary; its lowest value is Off.
        std::fprintf(f, "        units:unit [ a units:Unit ; rdfs:label \"decibels relative to 0.7746 V\" ; "
                        "units:symbol \"dBu\" ; units:render \"%%.1f dBu\" ] ;\n");
        std::fprintf(f, "        lv2:scalePoint [ rdfs:label \"Off\" ; rdf:value %s ] ;\n",
                     decimal(plain.minimum, integer).c_str());
    }
    for (int i = 0; i < plain.numChoices; ++i)
        std::fprintf(f, "        lv2:scalePoint [ rdfs:label %s ; rdf:value %s ] ;\n",
                     quoted(plain.choices[i].label).c_str(),
                     decimal(plain.choices[i].value, integer).c_str());
    std::fprintf(f, "    ]");
}

bool writePlugin(const std::string& path, const char* version, const char* license, const char* uiBinary)
{
    using namespace Lv2Ports;
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr)
        return false;
    unsigned major = 0, minor = 0, micro = 0;
    std::sscanf(version, "%u.%u.%u", &major, &minor, &micro);

    std::fputs(header, f);
    // The cabinet file: hosts offer a file chooser for it.
    std::fprintf(f, "<%s>\n    a lv2:Parameter ;\n    rdfs:label \"Cabinet file\" ;\n",
                 ZRV4_LV2_CABINET_FILE_URI);
    std::fprintf(f, "    rdfs:comment \"An impulse response (WAV, AIFF or FLAC) for the Cabinet's last "
                    "choice, User IR.\" ;\n");
    std::fprintf(f, "    rdfs:range atom:Path ;\n    mod:fileTypes \"ir,wav,aiff,flac\" .\n\n");
    std::fprintf(f, "<%s>\n    a lv2:Plugin , lv2:DistortionPlugin ;\n", ZRV4_LV2_URI);
    std::fprintf(f, "    doap:name \"ZRV4\" ;\n");
    std::fprintf(f, "    rdfs:comment \"Three-channel guitar tube preamplifier (Clean, Rhythm, Lead).\" ;\n");
    std::fprintf(f, "    doap:maintainer [ foaf:name \"Tolvane Amps\" ] ;\n");
    std::fprintf(f, "    doap:license <%s> ;\n", license);
    std::fprintf(f, "    doap:release [ doap:revision %s ] ;\n", quoted(version).c_str());
    std::fprintf(f, "    lv2:minorVersion %u ;\n    lv2:microVersion %u ;\n", minor, micro);
    std::fprintf(f, "    lv2:optionalFeature lv2:hardRTCapable , urid:map , work:schedule , log:log , "
                    "state:mapPath , state:freePath ;\n");
    std::fprintf(f, "    lv2:extensionData state:interface , work:interface ;\n");
    std::fprintf(f, "    patch:writable <%s> ;\n", ZRV4_LV2_CABINET_FILE_URI);
    std::fprintf(f, "    ui:ui <%s> ;\n", ZRV4_LV2_UI_URI);
    std::fprintf(f, "    lv2:port\n");
    for (uint32_t p = 0; p <= audioOutRight; ++p)
    {
        const AudioPort& a = audioPorts[p];
        std::fprintf(f,
                     "    [\n        a lv2:%s , lv2:AudioPort ;\n        lv2:index %u ;\n"
                     "        lv2:symbol %s ;\n        lv2:name %s ;\n    ] ,\n",
                     a.input ? "InputPort" : "OutputPort", p, quoted(a.symbol).c_str(),
                     quoted(a.name).c_str());
    }
    for (int32_t i = 0; i < firstLaterParameter; ++i)
    {
        writeControl(f, portOf(i), i);
        std::fputs(" ,\n", f);
    }
    std::fprintf(
        f,
        "    [\n        a lv2:OutputPort , lv2:ControlPort ;\n        lv2:index %u ;\n"
        "        lv2:symbol \"latency\" ;\n        lv2:name \"Latency\" ;\n"
        "        lv2:designation lv2:latency ;\n"
        "        lv2:portProperty lv2:reportsLatency , lv2:integer , pprops:notOnGUI ;\n"
        "        lv2:minimum 0 ;\n        lv2:maximum 64 ;\n        units:unit units:frame ;\n    ] ,\n",
        latency);
    // Optional: hosts without atom ports (lv2apply) run the plug-in without them.
    for (uint32_t port : {atomControl, atomNotify})
        std::fprintf(f,
                     "    [\n        a lv2:%s , atom:AtomPort ;\n        atom:bufferType atom:Sequence ;\n"
                     "        atom:supports patch:Message ;\n        lv2:designation lv2:control ;\n"
                     "        lv2:portProperty lv2:connectionOptional ;\n"
                     "        lv2:index %u ;\n        lv2:symbol %s ;\n        lv2:name %s ;\n    ] ,\n",
                     port == atomControl ? "InputPort" : "OutputPort", port,
                     port == atomControl ? "\"control\"" : "\"notify\"",
                     port == atomControl ? "\"Control\"" : "\"Notify\"");
    std::fprintf(f,
                 "    [\n        a lv2:OutputPort , lv2:ControlPort ;\n        lv2:index %u ;\n"
                 "        lv2:symbol \"gate_closed\" ;\n        lv2:name \"Gate Closed\" ;\n"
                 "        lv2:portProperty lv2:toggled , lv2:connectionOptional ;\n"
                 "        lv2:minimum 0 ;\n        lv2:maximum 1 ;\n    ]",
                 gateClosed);
    for (int32_t i = firstLaterParameter; i < kNumParameters; ++i)
    {
        std::fputs(" ,\n", f);
        writeControl(f, portOf(i), i);
    }
    for (const MeterPort& m : meterPorts)
        std::fprintf(f,
                     " ,\n    [\n        a lv2:OutputPort , lv2:ControlPort ;\n        lv2:index %u ;\n"
                     "        lv2:symbol \"%s\" ;\n        lv2:name \"%s\" ;\n"
                     "        lv2:portProperty lv2:connectionOptional%s ;\n"
                     "        lv2:minimum 0 ;\n        lv2:maximum 1 ;%s\n    ]",
                     m.port, m.symbol, m.name, m.port == clipped ? " , lv2:toggled" : "",
                     m.port == clipped ? "" : "\n        units:unit units:coef ;");
    std::fputs(" .\n\n", f);

    std::fprintf(f, "<%s>\n    a ui:X11UI ;\n    ui:binary <%s> ;\n", ZRV4_LV2_UI_URI, uiBinary);
    std::fprintf(f, "    lv2:requiredFeature ui:idleInterface ;\n");
    std::fprintf(f, "    lv2:optionalFeature ui:parent , ui:resize , urid:map , opts:options ;\n");
    std::fprintf(f, "    opts:supportedOption ui:scaleFactor ;\n");
    // The plug-in's announcements of its cabinet file reach the cabinet list.
    std::fprintf(f,
                 "    ui:portNotification [ ui:plugin <%s> ; lv2:symbol \"notify\" ; ui:protocol "
                 "atom:eventTransfer ] ;\n",
                 ZRV4_LV2_URI);
    for (const char* symbol :
         {"gate_closed", meterPorts[0].symbol, meterPorts[1].symbol, meterPorts[2].symbol})
        std::fprintf(f,
                     "    ui:portNotification [ ui:plugin <%s> ; lv2:symbol \"%s\" ; ui:protocol "
                     "ui:floatProtocol ] ;\n",
                     ZRV4_LV2_URI, symbol);
    std::fprintf(f, "    lv2:extensionData ui:idleInterface , ui:resize , opts:interface .\n");
    return std::fclose(f) == 0;
}

// The URI of factory preset i: the plug-in's URI and the preset's name in
// lower case with dashes ("#preset-sparkling-clean").
std::string presetUri(int i)
{
    std::string uri = ZRV4_LV2_URI "#preset-";
    bool dash = false;
    for (const char* c = FactoryPresets::name(i); *c != '\0'; ++c)
    {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (std::isalnum(u))
        {
            if (dash)
                uri += '-';
            dash = false;
            uri += static_cast<char>(std::tolower(u));
        }
        else
            dash = uri.back() != '-';
    }
    return uri;
}

// The factory presets with the port values of the parameters they set.
bool writePresets(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr)
        return false;
    std::fputs(header, f);
    for (int i = 0; i < FactoryPresets::count(); ++i)
    {
        float v[kNumParameters];
        FactoryPresets::values(i, v);
        std::fprintf(f, "<%s>\n    a pset:Preset ;\n    lv2:appliesTo <%s> ;\n    rdfs:label %s ;\n",
                     presetUri(i).c_str(), ZRV4_LV2_URI, quoted(FactoryPresets::name(i)).c_str());
        std::fprintf(f, "    lv2:port\n");
        std::vector<int32_t> set;
        for (int32_t p = 0; p < kNumParameters; ++p)
            if (FactoryPresets::isPresetParameter(p))
                set.push_back(p);
        for (size_t k = 0; k < set.size(); ++k)
        {
            // Decimals throughout: hosts restore them as floats, which every
            // host sets on a control port (some refuse integers there).
            const int32_t p = set[k];
            std::fprintf(f, "        [ lv2:symbol %s ; pset:value %s ]%s\n",
                         quoted(ParameterTable::info(p).symbol).c_str(),
                         decimal(Lv2Ports::portValue(p, v[p])).c_str(), k + 1 < set.size() ? " ," : " .\n");
        }
    }
    return std::fclose(f) == 0;
}

bool writeManifest(const std::string& path, const char* dspBinary, const char* uiBinary)
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr)
        return false;
    std::fputs(header, f);
    std::fprintf(f, "<%s>\n    a lv2:Plugin ;\n    lv2:binary <%s> ;\n    rdfs:seeAlso <zrv4.ttl> .\n\n",
                 ZRV4_LV2_URI, dspBinary);
    std::fprintf(f, "<%s>\n    a ui:X11UI ;\n    ui:binary <%s> ;\n    rdfs:seeAlso <zrv4.ttl> .\n",
                 ZRV4_LV2_UI_URI, uiBinary);
    for (int i = 0; i < FactoryPresets::count(); ++i)
        std::fprintf(
            f, "\n<%s>\n    a pset:Preset ;\n    lv2:appliesTo <%s> ;\n    rdfs:seeAlso <presets.ttl> .\n",
            presetUri(i).c_str(), ZRV4_LV2_URI);
    return std::fclose(f) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6)
    {
        std::fprintf(stderr, "usage: %s OUTDIR VERSION LICENSE-URI DSP-BINARY UI-BINARY\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    if (!writePlugin(dir + "/zrv4.ttl", argv[2], argv[3], argv[5]) ||
        !writeManifest(dir + "/manifest.ttl", argv[4], argv[5]) || !writePresets(dir + "/presets.ttl"))
    {
        std::fprintf(stderr, "%s: cannot write into %s\n", argv[0], dir.c_str());
        return 1;
    }
    return 0;
}
