// The software-composited image into which the views draw: 0x00RRGGBB pixels,
// row by row, with a clip rectangle. The frame copies it to its window.
// A zoomed context (zoom percent other than 100) takes the clip and the
// filled rectangles in view coordinates and fills the pixels they cover when
// magnified, so flat drawing stays sharp at any zoom; images are drawn
// unzoomed, in pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/CRect.h"

class CDrawContext
{
public:
    // width x height pixels.
    CDrawContext(long width, long height, int zoom = 100);

    long getWidth() const { return width; }
    long getHeight() const { return height; }
    int getZoom() const { return zoom; }
    // A rectangle of view coordinates in pixels.
    CRect toPixels(const CRect& rect) const;
    uint32_t* row(long y) { return &pixels[static_cast<size_t>(y) * width]; }
    const uint32_t* row(long y) const { return &pixels[static_cast<size_t>(y) * width]; }

    // Drawing is limited to the clip, itself limited to the image.
    void setClip(const CRect& clip);
    const CRect& getClip() const { return clip; }
    // The pixels of area (in pixels) that drawing may write: inside the clip
    // and the image, empty when none. Every primitive writes through this.
    CRect writablePixels(const CRect& area) const { return area.intersection(pixelClip); }

    void fillRect(const CRect& rect, uint32_t colour);

private:
    long width;
    long height;
    int zoom;
    CRect clip;
    CRect pixelClip;
    std::vector<uint32_t> pixels;
};
