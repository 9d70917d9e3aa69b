/*
 * Holds the attached views, routes pointer events to them and repaints the dirty parts of the
 * shared draw context. Each attached view holds a reference from addView until it is removed, and
 * the view taking a drag (captured) holds one more, which releaseCapture gives back. Pointer
 * positions arrive in pixels and are converted with toViews before hit-testing. drawDirty collects
 * dirty rectangles, redraws each under its own clip and reports them in pixels for copying to the
 * window.
 */
#include "toolkit/CFrame.h"

#include <algorithm>

#include "toolkit/CBitmap.h"

void CFrame::setBackground(CBitmap* bitmap)
{
    CView::setBackground(bitmap);
    invalidateAll();
}

bool CFrame::addView(CView* view)
{
    if (view == nullptr)
        return false;
    view->remember();
    view->setParentFrame(this);
    // Later views are drawn on top and win hit tests, because viewAt searches from the back of the
    // list.
    views.push_back(view);
    view->setDirty();
    return true;
}

bool CFrame::removeView(CView* view)
{
    const auto it = std::find(views.begin(), views.end(), view);
    if (it == views.end())
        return false;
    views.erase(it);
    // Dropping the capture here stops a removed view from receiving later moves.
    if (captured == view)
        releaseCapture();
    view->setParentFrame(nullptr);
    view->forget();
    invalidateAll();
    return true;
}

void CFrame::removeAll()
{
    releaseCapture();
    std::vector<CView*> detached;
    // The list is swapped out first, so it is already empty while the views are detached and
    // forgotten.
    detached.swap(views);
    for (CView* view : detached)
    {
        view->setParentFrame(nullptr);
        view->forget();
    }
    invalidateAll();
}

CView* CFrame::getView(long index) const
{
    return index >= 0 && index < getNbViews() ? views[static_cast<size_t>(index)] : nullptr;
}

void CFrame::releaseCapture()
{
    if (captured != nullptr)
        captured->forget();
    captured = nullptr;
}

CView* CFrame::viewAt(const CPoint& where) const
{
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        if ((*it)->getViewSize().pointInside(where))
            return *it;
    return nullptr;
}

void CFrame::mouseDown(const CPoint& pixel, long modifiers)
{
    const CPoint where = toViews(pixel);
    // Any capture left over from a press without a release is dropped before the new one is taken.
    releaseCapture();
    captured = viewAt(where);
    if (captured == nullptr)
        return;
    // Held while it takes the drag, whatever the listener does meanwhile.
    captured->remember();
    captured->onMouseDown(where, modifiers);
}

void CFrame::mouseMoved(const CPoint& pixel, long modifiers)
{
    const CPoint where = toViews(pixel);
    if (captured != nullptr)
        captured->onMouseMoved(where, modifiers);
}

void CFrame::mouseUp(const CPoint& pixel, long modifiers)
{
    const CPoint where = toViews(pixel);
    if (captured == nullptr)
        return;
    CView* view = captured;
    // The extra reference keeps the view alive through onMouseUp after releaseCapture has given
    // back the capture's reference.
    view->remember();
    releaseCapture();
    view->onMouseUp(where, modifiers);
    view->forget();
}

void CFrame::mouseWheel(const CPoint& pixel, float distance, long modifiers)
{
    const CPoint where = toViews(pixel);
    CView* view = viewAt(where);
    if (view == nullptr)
        return;
    view->remember();
    view->onMouseWheel(where, distance, modifiers);
    view->forget();
}

void CFrame::contextClick(const CPoint& pixel)
{
    const CPoint where = toViews(pixel);
    // While a drag holds the capture, context clicks are ignored.
    CView* view = captured == nullptr ? viewAt(where) : nullptr;
    if (view == nullptr)
        return;
    view->remember();
    view->onContextClick(where);
    view->forget();
}

void CFrame::drawDirty(std::vector<CRect>& areas)
{
    std::vector<CRect> dirty;
    collectDirty(dirty);
    for (const CRect& area : dirty)
    {
        redraw(area);
        // Rectangles are reported in pixels, the units of the copy to the window.
        areas.push_back(context.toPixels(area));
    }
}

void CFrame::collectDirty(std::vector<CRect>& rects)
{
    // A full redraw replaces the per-view rectangles, but every view's dirty flag is still taken,
    // so no view is redrawn again on the next pass.
    const bool all = redrawAll.exchange(false, std::memory_order_acq_rel);
    if (all)
        rects.emplace_back(0, 0, size.width(), size.height());
    for (CView* view : views)
        if (view->takeDirty() && !all)
            rects.push_back(view->getViewSize());
}

void CFrame::redraw(const CRect& area)
{
    context.setClip(area);
    draw(&context);
    // The clip is restored to the whole frame, so drawing outside redraw is not limited to the
    // last area.
    context.setClip(CRect(0, 0, size.width(), size.height()));
}

void CFrame::draw(CDrawContext* target)
{
    // Background first, then every view touching the clip, in attach order.
    if (background != nullptr && background->isLoaded())
        background->draw(target, CRect(0, 0, target->getWidth(), target->getHeight()));
    else
        target->fillRect(target->getClip(), 0);
    for (CView* view : views)
        if (view->getViewSize().rectOverlap(target->getClip()))
            view->draw(target);
}
