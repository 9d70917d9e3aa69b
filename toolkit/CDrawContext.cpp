/*
 * Builds and clips the pixel buffer and maps view coordinates to pixels by the zoom percentage.
 */
#include "toolkit/CDrawContext.h"

#include <algorithm>

#include "toolkit/ModuleResources.h"

CDrawContext::CDrawContext(long width, long height, int zoom)
    : width(std::max(width, 0L)), height(std::max(height, 0L)), zoom(zoom > 0 ? zoom : 100),
      clip(0, 0, this->width, this->height), pixelClip(clip),
      pixels(static_cast<size_t>(this->width) * this->height, 0)
{
    // At a zoom other than 100, the initial clip is the whole image in view coordinates: 300
    // pixels at 150 % give a clip 200 wide.
    if (this->zoom != 100)
        setClip(CRect(0, 0, this->width * 100 / this->zoom, this->height * 100 / this->zoom));
}

CRect CDrawContext::toPixels(const CRect& rect) const
{
    if (zoom == 100)
        return rect;
    // Negative coordinates are scaled by magnitude and then negated, so scaling is symmetric about
    // zero.
    const auto scale = [this](long v) { return v < 0 ? -scaledLength(-v, zoom) : scaledLength(v, zoom); };
    return CRect(scale(rect.left), scale(rect.top), scale(rect.right), scale(rect.bottom));
}

void CDrawContext::setClip(const CRect& newClip)
{
    const CRect whole(0, 0, width, height);
    // A zoomed clip stays in view units and is limited to the image only after conversion, in
    // pixelClip.
    clip = zoom == 100 ? newClip.intersection(whole) : newClip;
    pixelClip = toPixels(clip).intersection(whole);
}

void CDrawContext::fillRect(const CRect& rect, uint32_t colour)
{
    const CRect area = writablePixels(toPixels(rect));
    if (area.isEmpty())
        return;
    for (long y = area.top; y < area.bottom; ++y)
        std::fill(row(y) + area.left, row(y) + area.right, colour);
}
