#include "editor/CabinetSelector.h"

#include <cctype>

#include "editor/PanelLayout.h"
#include "toolkit/CBitmap.h"

#include "toolkit/ModuleResources.h"

namespace measures = panel_layout::cabinet_selector;

NameLines splitName(const std::string& name, size_t lineLength)
{
    std::string upper;
    for (char c : name)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    NameLines lines;
    if (upper.size() <= lineLength)
    {
        lines.first = upper;
        return lines;
    }
    // Break at the last space that leaves the first line within its length.
    size_t cut = upper.rfind(' ', lineLength);
    const bool atSpace = cut != std::string::npos && cut > 0;
    if (!atSpace)
        cut = lineLength;
    lines.first = upper.substr(0, cut);
    lines.second = upper.substr(atSpace ? cut + 1 : cut);
    if (lines.second.size() > lineLength)
        lines.second = lines.second.substr(0, lineLength - 2) + "..";
    return lines;
}

CabinetSelector::CabinetSelector(const CRect& size, CBitmap* window, CBitmap* font, int percent,
                                 std::function<void(int)> onStep, std::function<void()> onContext)
    : CView(size), font(font), pictureWidth(scaledLength(measures::pictureWidth, percent)),
      windowTop(scaledLength(measures::windowTop, percent)),
      windowBottom(scaledLength(measures::windowBottom, percent)),
      arrowWidth(scaledLength(measures::arrowWidth, percent)), cellWidth(scaledLength(measures::cellWidth, percent)),
      cellHeight(scaledLength(measures::cellHeight, percent)), onStep(std::move(onStep)),
      onContext(std::move(onContext))
{
    setBackground(window);
    font->remember();
}

CabinetSelector::~CabinetSelector()
{
    font->forget();
}

void CabinetSelector::setName(const std::string& newName)
{
    if (newName == name)
        return;
    name = newName;
    setDirty();
}

void CabinetSelector::draw(CDrawContext* context)
{
    CView::draw(context);
    const NameLines lines = splitName(name, measures::lineLength);
    const long middle = size.top + (windowTop + windowBottom) / 2;
    if (lines.second.empty())
    {
        drawLine(context, lines.first, middle - cellHeight / 2);
    }
    else
    {
        drawLine(context, lines.first, middle - cellHeight);
        drawLine(context, lines.second, middle);
    }
}

void CabinetSelector::drawLine(CDrawContext* context, const std::string& line, long top) const
{
    long x = size.left + (pictureWidth - static_cast<long>(line.size()) * cellWidth) / 2;
    for (char c : line)
    {
        const int cell = c >= ' ' && c <= '_' ? c - ' ' : '?' - ' ';
        font->draw(context, CRect(x, top, x + cellWidth, top + cellHeight), CPoint(0, cell * cellHeight));
        x += cellWidth;
    }
}

void CabinetSelector::onMouseDown(const CPoint& where, long /*modifiers*/)
{
    onStep(where.x < size.left + arrowWidth ? -1 : 1);
}

void CabinetSelector::onMouseWheel(const CPoint& /*where*/, float distance, long /*modifiers*/)
{
    if (distance != 0.0f)
        onStep(distance > 0.0f ? 1 : -1);
}

void CabinetSelector::onContextClick(const CPoint& /*where*/)
{
    onContext();
}
