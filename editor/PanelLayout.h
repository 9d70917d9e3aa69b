// Where the panel's controls stand: one row per parameter, each a control on
// the front face, the back face or both. The rows are in the order the
// controls are attached to a face: later ones lie on top and take the mouse
// where they overlap. The editor builds its controls from this table, the
// screenshot tests composite the expected faces from it, and
// tools/artwork/make_artwork.py places the captions by it, reading the rows
// as text: keep each row on one line, in the form below.
#pragma once

#include <cstdint>

#include "shell/ParameterTable.h"

namespace panel_layout
{
constexpr int width = 890;
constexpr int height = 162;

// The panel images, by resource number: the two faces and the control strips.
enum Image : long
{
    frontFace = 128,
    backFace = 129,
    smallSwitch = 130,
    knob = 131,
    powerSwitch = 133,
    panelArrow = 134,
    oversamplingLamps = 135,
    channelLamps = 136,
    cabinetSelector = 137, // the cabinet's window with its arrows and caption
    cabinetFont = 138,     // the window's lettering: one cell a character
    scaleLamps = 139,      // the panel size selector: a lamp lit for 100, 150 or 200 %
    gateLamp = 140,        // the gate's lamp: dark, or lit while the gate is closed
    levelMeter = 141,      // a peak meter: a row of lamps, from none to every one lit
    gateCover = 142,       // the back face's plate where the gate's scales and captions are
    lockCover = 143,       // the back face's plate where the cabinet lock's caption is
};

// How many pictures a control strip stacks vertically: a knob strip one per
// position of its travel, a switch off and on, a selector its three lamps.
constexpr int subImagesOf(Image strip)
{
    switch (strip)
    {
    case knob:
        return 99;
    case channelLamps:
    case oversamplingLamps:
        return 3;
    case cabinetSelector:
        return 1;
    case levelMeter:
        return 21; // none to 20 lamps lit
    default:
        return 2;
    }
}

enum Face : unsigned
{
    front = 1,
    back = 2,
    both = front | back,
};

struct Control
{
    ParameterIndex index;
    Image strip;
    // Top left corner of the control in panel pixels; its size is that of one
    // picture of its strip.
    long x;
    long y;
    Face faces;
};

// clang-format off
inline constexpr Control controls[] = {
    // parameter      strip              x    y   faces
    {kGainClean,      knob,              125, 10, front},
    {kGainRhythm,     knob,              320, 10, front},
    {kGainLead,       knob,              515, 10, front},
    {kVolumeClean,    knob,              245, 10, front},
    {kVolumeRhythm,   knob,              440, 10, front},
    {kVolumeLead,     knob,              695, 10, front},
    {kLowsClean,      knob,              125, 70, front},
    {kLowsRhythm,     knob,              320, 70, front},
    {kLowsLead,       knob,              515, 70, front},
    {kMidsClean,      knob,              185, 70, front},
    {kMidsRhythm,     knob,              380, 70, front},
    {kMidsLead,       knob,              575, 70, front},
    {kTrebleClean,    knob,              245, 70, front},
    {kTrebleRhythm,   knob,              440, 70, front},
    {kTrebleLead,     knob,              635, 70, front},
    {kPresenceLead,   knob,              695, 70, front},
    {kChannel,        channelLamps,      215, 68, front},
    {kBrightClean,    smallSwitch,       216, 34, front},
    {kBrightRhythm,   smallSwitch,       394, 34, front},
    {kBrightLead,     smallSwitch,       604, 34, front},
    {kShapeLead,      smallSwitch,       664, 34, front},
    {kModeRhythm,     smallSwitch,       426, 34, front},
    {kPluginMode,     smallSwitch,       787, 40, front},
    {kBypass,         powerSwitch,       782, 68, front},
    {kInputLevel,     knob,              720, 15, back},
    {kOutputLevel,    knob,              785, 15, back},
    {kGate,           knob,              440, 15, back},
    {kGateRelease,    knob,              505, 15, back},
    {kPanelView,      panelArrow,        870, 72, both},
    {kOversampling,   oversamplingLamps, 589, 42, back},
    {kCabinet,        cabinetSelector,   575, 86, back},
    {kCabinetLock,    smallSwitch,       543, 104, back},
};
// clang-format on

constexpr int numControls = static_cast<int>(sizeof(controls) / sizeof(controls[0]));
// One control per parameter but the input calibration, which hosts show in
// their parameter lists. The cabinet selector and its lock show only where
// the host has the Cabinet, the gate's knobs and lamp where it has the gate
// (neither in VST 2.4).
static_assert(numControls == kNumParameters - 1, "one control per parameter but the input calibration");

// The cabinet selector's picture: the caption above a window with an arrow
// at each end; the name is lettered between the arrows from cabinetFont, in
// at most two lines centred in the window. The artwork generator reads these
// numbers too.
namespace cabinet_selector
{
constexpr int pictureWidth = 130;
constexpr int pictureHeight = 56;
constexpr int windowTop = 14;
constexpr int windowBottom = 50;
constexpr int arrowWidth = 14; // at each end of the window; a click there steps
constexpr int cellWidth = 6;   // of one character of cabinetFont
constexpr int cellHeight = 10;
constexpr int lineLength = (pictureWidth - 2 * arrowWidth) / cellWidth; // characters
constexpr int noticeLines = (windowBottom - windowTop) / cellHeight;    // lines of a notice
} // namespace cabinet_selector

// The panel size selector on the back face, not a parameter: the player's own
// choice of 100, 150 or 200 %, three lamps across its picture, the one of the
// panel's scale lit (one picture each in scaleLamps). The artwork generator
// reads these numbers too.
namespace scale_selector
{
constexpr int x = 178;
constexpr int y = 142;
constexpr int pictureWidth = 90;
constexpr int pictureHeight = 16;
} // namespace scale_selector

// The gate's lamp on the back face, under its two knobs, not a parameter:
// lit while the gate holds the signal closed. The artwork generator reads
// these numbers too.
namespace gate_lamp
{
constexpr int x = 505;
constexpr int y = 106;
constexpr int pictureWidth = 14;
constexpr int pictureHeight = 14;
} // namespace gate_lamp

// Bare plate over the back face's printing for controls a host does not
// have (the gate in VST 2.4, the cabinet lock where no files are offered),
// so that no caption or scale stands without its control. The artwork
// generator crops gateCover and lockCover from the plate at these places.
namespace gate_cover
{
constexpr int x = 438;
constexpr int y = 8;
constexpr int pictureWidth = 139;
constexpr int pictureHeight = 123;
} // namespace gate_cover

namespace lock_cover
{
constexpr int x = 536;
constexpr int y = 127;
constexpr int pictureWidth = 36;
constexpr int pictureHeight = 10;
} // namespace lock_cover

// The input and output peak meters on the back face, left of the gate, not
// parameters: 20 lamps of 3 dB from -60 to 0 dBFS each, the input's clip
// lamp (the gate lamp's picture) at the input meter's right end, and under
// them a window lettered from cabinetFont with the input in volts and the
// level check. The artwork generator reads these numbers too.
namespace level_meters
{
constexpr int x = 306;
constexpr int inputY = 34;
constexpr int outputY = 58;
constexpr int pictureWidth = 104;
constexpr int pictureHeight = 8;
constexpr int segments = 20;
constexpr int clipX = 416;
constexpr int clipY = 31;
constexpr int readoutY = 76;
constexpr int readoutWidth = 126;
constexpr int readoutHeight = 26; // two lines of cabinetFont
} // namespace level_meters

// The row of a parameter's control, or null.
constexpr const Control* controlOf(int32_t index)
{
    for (const Control& c : controls)
        if (c.index == index)
            return &c;
    return nullptr;
}

constexpr bool isOnFace(const Control& c, bool onBack)
{
    return (c.faces & (onBack ? back : front)) != 0;
}
} // namespace panel_layout
