// The editor's face as it should look, composited here from the panel images,
// the panel's layout table and the parameter values, independently of the
// toolkit: the reference for screenshots of the editor on every platform, at
// each scale (the images drawn at that scale, the table's places scaled and
// rounded half up). The caller decodes the images.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/PanelLayout.h"
#include "toolkit/ModuleResources.h"

namespace expected_panel
{
constexpr int panelWidth = panel_layout::width;
constexpr int panelHeight = panel_layout::height;

inline int panelWidthAt(int percent)
{
    return static_cast<int>(scaledLength(panelWidth, percent));
}
inline int panelHeightAt(int percent)
{
    return static_cast<int>(scaledLength(panelHeight, percent));
}

struct Image
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// The picture a control's strip shows for value v, as the toolkit's controls
// should choose it: a knob floor(v * 98), a switch on for any value but 0, a
// selector the nearest of its three lamps.
inline int subImageOf(panel_layout::Image strip, float v)
{
    switch (strip)
    {
    case panel_layout::knob: return static_cast<int>(std::floor(v * 98.0));
    case panel_layout::channelLamps:
    case panel_layout::oversamplingLamps: return static_cast<int>(std::lround(v * 2.0));
    default: return v == 0.0f ? 0 : 1;
    }
}

inline void blend(std::vector<uint32_t>& panel, int panelW, int panelH, const Image& image, int x0, int y0, int top,
                  int height)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const int px = x0 + x, py = y0 + y;
            if (px < 0 || py < 0 || px >= panelW || py >= panelH)
                continue;
            const uint8_t* s = &image.rgba[(static_cast<size_t>(top + y) * image.width + x) * 4];
            uint32_t& d = panel[static_cast<size_t>(py) * panelW + px];
            const uint32_t a = s[3];
            uint32_t c[3] = {(d >> 16) & 0xff, (d >> 8) & 0xff, d & 0xff};
            for (int k = 0; k < 3; ++k)
                c[k] = (s[k] * a + c[k] * (255 - a) + 127) / 255;
            d = (c[0] << 16) | (c[1] << 8) | c[2];
        }
}

// A control's picture number sub of its strip at its scaled place.
inline void addPicture(std::vector<uint32_t>& panel, Image (*decode)(long id), panel_layout::Image stripId,
                       int count, long x, long y, int sub, int percent)
{
    const Image strip = decode(scaledResourceId(stripId, percent));
    const int height = strip.height / count;
    blend(panel, panelWidthAt(percent), panelHeightAt(percent), strip,
          static_cast<int>(scaledLength(x, percent)), static_cast<int>(scaledLength(y, percent)),
          sub * height, height);
}

// The face as it should look, from the images and the values, as the VST 2.4
// module shows it (no cabinet selector, no lock, no gate); override puts a
// chosen sub-image on one control (index, sub-image), to show that a
// comparison tells neighbouring pictures apart. percent is the scale.
inline std::vector<uint32_t> expectedPanel(Image (*decode)(long id), bool back, const float* values,
                                           int32_t overrideIndex = -1, int overrideImage = 0, int percent = 100)
{
    const int w = panelWidthAt(percent), h = panelHeightAt(percent);
    const Image face = decode(scaledResourceId(back ? panel_layout::backFace : panel_layout::frontFace, percent));
    std::vector<uint32_t> panel(static_cast<size_t>(w) * h, 0);
    blend(panel, w, h, face, 0, 0, 0, face.height);
    for (const panel_layout::Control& c : panel_layout::controls)
    {
        if (!panel_layout::isOnFace(c, back) || c.index >= kNumVstParameters)
            continue;
        const int sub = c.index == overrideIndex ? overrideImage : subImageOf(c.strip, values[c.index]);
        addPicture(panel, decode, c.strip, panel_layout::subImagesOf(c.strip), c.x, c.y, sub, percent);
    }
    if (back)
    {
        // The panel size selector, the lamp of the shown scale lit.
        const Image lamps = decode(scaledResourceId(panel_layout::scaleLamps, percent));
        const int height = lamps.height / 3;
        blend(panel, w, h, lamps, static_cast<int>(scaledLength(panel_layout::scale_selector::x, percent)),
              static_cast<int>(scaledLength(panel_layout::scale_selector::y, percent)), (percent - 100) / 50 * height,
              height);
    }
    return panel;
}

// Adds the bare plate that a back face shows over the printing of the gate
// and of the cabinet lock where the host lacks them.
inline void addCovers(std::vector<uint32_t>& panel, Image (*decode)(long id), bool gate, bool lock,
                      int percent = 100)
{
    namespace pl = panel_layout;
    if (gate)
        addPicture(panel, decode, pl::gateCover, 1, pl::gate_cover::x, pl::gate_cover::y, 0, percent);
    if (lock)
        addPicture(panel, decode, pl::lockCover, 1, pl::lock_cover::x, pl::lock_cover::y, 0, percent);
}

// Adds the cabinet selector to a back face, lettered with its lines, each
// centred in the window, one cell of the lettering a character, and its lock
// switch beside it; addCabinetSelector with a name's one or two lines.
inline void addCabinetLines(std::vector<uint32_t>& panel, Image (*decode)(long id),
                            const std::vector<std::string>& lines, int percent = 100, bool locked = false)
{
    namespace cs = panel_layout::cabinet_selector;
    const auto scaled = [percent](long v) { return static_cast<int>(scaledLength(v, percent)); };
    const int w = panelWidthAt(percent), h = panelHeightAt(percent);
    const panel_layout::Control& row = *panel_layout::controlOf(kCabinet);
    const Image picture = decode(scaledResourceId(panel_layout::cabinetSelector, percent));
    const Image font = decode(scaledResourceId(panel_layout::cabinetFont, percent));
    const int left = scaled(row.x), top = scaled(row.y);
    const int cellWidth = scaled(cs::cellWidth), cellHeight = scaled(cs::cellHeight);
    blend(panel, w, h, picture, left, top, 0, picture.height);
    const int middle = top + (scaled(cs::windowTop) + scaled(cs::windowBottom)) / 2;
    auto letter = [&](const std::string& line, int y)
    {
        int x = left + (scaled(cs::pictureWidth) - static_cast<int>(line.size()) * cellWidth) / 2;
        for (char c : line)
        {
            // Only the cell's columns: blend draws a whole row of the strip.
            const auto from = font.rgba.begin() + (c - ' ') * cellHeight * font.width * 4;
            const Image cell{cellWidth, cellHeight, std::vector<uint8_t>(from, from + cellHeight * font.width * 4)};
            blend(panel, w, h, cell, x, y, 0, cellHeight);
            x += cellWidth;
        }
    };
    int y = middle - static_cast<int>(lines.size()) * cellHeight / 2;
    for (const std::string& line : lines)
    {
        letter(line, y);
        y += cellHeight;
    }
    const panel_layout::Control& lock = *panel_layout::controlOf(kCabinetLock);
    const Image strip = decode(scaledResourceId(lock.strip, percent));
    const int height = strip.height / panel_layout::subImagesOf(lock.strip);
    blend(panel, w, h, strip, scaled(lock.x), scaled(lock.y), (locked ? 1 : 0) * height, height);
}

inline void addCabinetSelector(std::vector<uint32_t>& panel, Image (*decode)(long id),
                               const std::string& first, const std::string& second = "", int percent = 100,
                               bool locked = false)
{
    addCabinetLines(panel, decode,
                    second.empty() ? std::vector<std::string>{first}
                                   : std::vector<std::string>{first, second},
                    percent, locked);
}

// Adds the gate's knobs and its lamp, lit for closed, to a back face.
inline void addGate(std::vector<uint32_t>& panel, Image (*decode)(long id), const float* values,
                    bool closed = false, int percent = 100)
{
    for (const int32_t index : {kGate, kGateRelease})
    {
        const panel_layout::Control& c = *panel_layout::controlOf(index);
        addPicture(panel, decode, c.strip, panel_layout::subImagesOf(c.strip), c.x, c.y,
                   subImageOf(c.strip, values[index]), percent);
    }
    addPicture(panel, decode, panel_layout::gateLamp, 2, panel_layout::gate_lamp::x,
               panel_layout::gate_lamp::y, closed ? 1 : 0, percent);
}

// Adds the meters to a back face: the input's and output's lamps lit up to
// picture `input` and `output`, the clip lamp, and the readout's two lines.
inline void addMeters(std::vector<uint32_t>& panel, Image (*decode)(long id), int input, int output, bool clip,
                      const std::string (&lines)[2], int percent = 100)
{
    namespace m = panel_layout::level_meters;
    const auto scaled = [percent](long v) { return static_cast<int>(scaledLength(v, percent)); };
    addPicture(panel, decode, panel_layout::levelMeter, m::segments + 1, m::x, m::inputY, input, percent);
    addPicture(panel, decode, panel_layout::levelMeter, m::segments + 1, m::x, m::outputY, output, percent);
    addPicture(panel, decode, panel_layout::gateLamp, 2, m::clipX, m::clipY, clip ? 1 : 0, percent);
    const Image font = decode(scaledResourceId(panel_layout::cabinetFont, percent));
    const int cellWidth = scaled(panel_layout::cabinet_selector::cellWidth),
              cellHeight = scaled(panel_layout::cabinet_selector::cellHeight);
    const int top = scaled(m::readoutY) + (scaled(m::readoutHeight) - 2 * cellHeight) / 2;
    for (int l = 0; l < 2; ++l)
    {
        int x = scaled(m::x) + cellWidth;
        for (char c : lines[l])
        {
            const auto from = font.rgba.begin() + (c - ' ') * cellHeight * font.width * 4;
            const Image cell{cellWidth, cellHeight, std::vector<uint8_t>(from, from + cellHeight * font.width * 4)};
            blend(panel, panelWidthAt(percent), panelHeightAt(percent), cell, x, top + l * cellHeight, 0,
                  cellHeight);
            x += cellWidth;
        }
    }
}

inline long differingPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    long n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += a[i] != b[i];
    return n + static_cast<long>(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}
} // namespace expected_panel
