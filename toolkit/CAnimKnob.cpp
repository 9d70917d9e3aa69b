/*
 * Turns pointer and wheel gestures into knob values and chooses the sub-image to draw. A drag
 * starts in onMouseDown, which opens an edit and records the pointer and its angle. onMouseMoved
 * then updates dragValue according to the frame owner's knob mode and passes it through
 * changeByUser. onMouseUp applies the release position and closes the edit. dragValue carries the
 * value as a double between moves, and the wheel is ignored while a drag is in progress.
 */
#include "toolkit/CAnimKnob.h"

#include <cmath>

#include "toolkit/CBitmap.h"
#include "toolkit/CFrame.h"

namespace
{
double clamp01(double v)
{
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

double fineScale(long modifiers)
{
    return (modifiers & (kShift | kControl)) != 0 ? 0.1 : 1.0;
}

constexpr double pi = 3.14159265358979323846;
} // namespace

CAnimKnob::CAnimKnob(const CRect& size, CControlListener* listener, long tag, long subPixmaps,
                     long heightOfOneImage, CBitmap* background, const CPoint& offset)
    : CControl(size, listener, tag, background), subPixmaps(subPixmaps < 1 ? 1 : subPixmaps),
      heightOfOneImage(heightOfOneImage), offset(offset)
{
}

long CAnimKnob::getShownImage() const
{
    // With 31 sub-images, value 0.5 gives floor(0.5 × 30) = 15. Only value 1 reaches the last
    // image, index 30.
    const long index = static_cast<long>(std::floor(static_cast<double>(getValue()) * (subPixmaps - 1)));
    return index < 0 ? 0 : (index >= subPixmaps ? subPixmaps - 1 : index);
}

void CAnimKnob::draw(CDrawContext* context)
{
    // The strip is shifted up by one image height per index, so dest shows only the chosen
    // sub-image.
    if (background != nullptr)
        background->draw(context, size, CPoint(offset.x, offset.y + getShownImage() * heightOfOneImage));
}

double CAnimKnob::angleOf(const CPoint& where) const
{
    // Degrees clockwise from straight up, -180 to 180.
    const double dx = where.x - (size.left + size.right - 1) * 0.5;
    const double dy = where.y - (size.top + size.bottom - 1) * 0.5;
    // Screen y grows downward, so atan2(dx, -dy) measures from straight up: a point right of
    // centre gives +90 and a point left of centre gives -90.
    return std::atan2(dx, -dy) * 180.0 / pi;
}

int CAnimKnob::knobMode() const
{
    const CFrame* f = getFrame();
    return f != nullptr && f->getOwner() != nullptr ? f->getOwner()->getKnobMode() : kLinearKnob;
}

void CAnimKnob::onMouseDown(const CPoint& where, long /*modifiers*/)
{
    dragging = true;
    beginEdit();
    last = where;
    lastAngle = angleOf(where);
    dragValue = getValue();
    const int mode = knobMode();
    // In circular mode a click jumps straight to the clicked angle: -135 degrees maps to 0, 0 to
    // 0.5 and 135 to 1. Angles below the knob clamp to 0 or 1.
    if (mode == kCircularKnob)
        changeByUser(static_cast<float>(clamp01((lastAngle + halfSweep) / (2.0 * halfSweep))));
}

void CAnimKnob::onMouseMoved(const CPoint& where, long modifiers)
{
    if (!dragging)
        return;
    const int mode = knobMode();
    const double scale = fineScale(modifiers);
    const double angle = angleOf(where);
    if (mode == kCircularKnob)
    {
        // Below the knob, between the two ends of the sweep, the value stays put.
        if (std::fabs(angle) <= halfSweep)
            dragValue = clamp01((angle + halfSweep) / (2.0 * halfSweep));
    }
    else if (mode == kRelativeCircularKnob)
    {
        // The step is wrapped into -180..180, so crossing straight down from 179 to -179 counts as
        // 2 degrees, not -358.
        double delta = angle - lastAngle;
        if (delta > 180.0)
            delta -= 360.0;
        if (delta < -180.0)
            delta += 360.0;
        // A 270-degree turn covers the whole range, or a tenth of it with the fine modifier.
        dragValue = clamp01(dragValue + scale * delta / (2.0 * halfSweep));
    }
    else
    {
        // The travel is linearRange panel pixels, as long on the screen as the panel is scaled.
        const CFrame* f = getFrame();
        // At a 150 % frame the travel is 300 screen pixels, so a 30-pixel upward drag adds 0.1.
        const double pixels = linearRange * (f != nullptr ? f->getScale() : 100) / 100.0;
        dragValue = clamp01(dragValue + scale * (last.y - where.y) / pixels);
    }
    // These are stored on every move, so each step is measured from the previous position, as the
    // relative and linear modes need.
    last = where;
    lastAngle = angle;
    changeByUser(static_cast<float>(dragValue));
}

void CAnimKnob::onMouseUp(const CPoint& where, long modifiers)
{
    if (!dragging)
        return;
    // The release position counts as a final move, so the last motion is applied before dragging
    // is cleared.
    onMouseMoved(where, modifiers);
    dragging = false;
    endEdit();
}

void CAnimKnob::onMouseWheel(const CPoint& /*where*/, float distance, long modifiers)
{
    // During a drag the wheel cannot interleave with the open edit, and a non-finite distance is
    // dropped.
    if (dragging || !std::isfinite(distance))
        return;
    // One notch is one gesture for the host, as a click on a switch is.
    beginEdit();
    // One notch with Shift moves 0.1 × 0.02 = 0.002.
    changeByUser(static_cast<float>(clamp01(getValue() + fineScale(modifiers) * wheelStep * distance)));
    endEdit();
}
