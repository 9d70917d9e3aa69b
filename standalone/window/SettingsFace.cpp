#include "standalone/window/SettingsFace.h"

#include <algorithm>

#include "standalone/window/StatusBar.h"
#include "toolkit/CDrawContext.h"
#include "toolkit/CFrame.h"
#include "toolkit/CView.h"

namespace
{
// The bar's colours.
constexpr uint32_t pageColour = 0x2c2c30;
constexpr uint32_t textColour = 0xe8e0c8;
constexpr uint32_t dimText = 0x9a9486;
constexpr uint32_t button = 0x5a5448;
constexpr uint32_t litButton = 0x8a6a28;

constexpr int rowsTop = 20;
constexpr int labelX = 8;
constexpr int leftArrowX = 76;
constexpr int valueX = 96;
constexpr int rightArrowX = SettingsFace::width - 24;
constexpr int arrowWidth = 16;
constexpr int buttonsTop = StatusBar::height - 20;
constexpr int applyX = SettingsFace::width - 140;
constexpr int closeX = SettingsFace::width - 70;
constexpr int buttonWidth = 60;
// What a value may take between the arrows.
constexpr long valueWidth = rightArrowX - valueX - 4;
// 5x7 characters 6 pixels apart: how many a note line holds.
constexpr size_t noteChars = (SettingsFace::width - 16) / 6;
constexpr size_t besideButtonsChars = (applyX - labelX - 6) / 6;
constexpr int noteLineHeight = 10;

// The next line of at most `width` characters from text at `from`, broken
// after a space where one is near; `from` moves past it.
std::string nextLine(const std::string& text, size_t& from, size_t width)
{
    while (from < text.size() && text[from] == ' ')
        ++from;
    if (text.size() - from <= width)
    {
        std::string line = text.substr(from);
        from = text.size();
        return line;
    }
    size_t end = text.rfind(' ', from + width);
    if (end == std::string::npos || end <= from + width / 2)
        end = from + width;
    std::string line = text.substr(from, end - from);
    from = end;
    return line;
}
} // namespace

class SettingsFace::Page : public CView
{
  public:
    Page(const CRect& size, std::vector<Row> rows, std::string note,
         std::function<void(const std::vector<int>&)> onApply, std::function<void()> onClose)
        : CView(size), rows(std::move(rows)), note(std::move(note)), onApply(std::move(onApply)),
          onClose(std::move(onClose))
    {
    }
    void draw(CDrawContext* context) override
    {
        context->fillRect(size, pageColour);
        drawBarText(*context, labelX, 5, "AUDIO SETTINGS", textColour);
        for (size_t r = 0; r < rows.size(); ++r)
        {
            const Row& row = rows[r];
            const long y = rowsTop + static_cast<long>(r) * rowHeight;
            drawBarText(*context, labelX, y + 3, row.name, dimText);
            const bool many = row.options.size() > 1;
            for (int x : {leftArrowX, rightArrowX})
            {
                context->fillRect(CRect(x, y, x + arrowWidth, y + rowHeight - 2), many ? button : pageColour);
                if (many)
                    drawBarText(*context, x + 5, y + 3, x == leftArrowX ? "<" : ">", textColour);
            }
            const std::string value =
                row.options.empty() ? "-" : row.options[static_cast<size_t>(row.chosen)];
            drawBarText(*context, valueX, y + 3, fitBarText(value, valueWidth), textColour);
        }
        drawNote(*context);
        context->fillRect(CRect(applyX, buttonsTop, applyX + buttonWidth, buttonsTop + 16), litButton);
        // With nothing to choose (JACK: the server decides) it tries again.
        drawBarText(*context, applyX + 15, buttonsTop + 5, rows.empty() ? "RETRY" : "APPLY", textColour);
        context->fillRect(CRect(closeX, buttonsTop, closeX + buttonWidth, buttonsTop + 16), button);
        drawBarText(*context, closeX + 15, buttonsTop + 5, "CLOSE", textColour);
    }
    void onMouseDown(const CPoint& where, long) override
    {
        if (where.y >= buttonsTop && where.y < buttonsTop + 16)
        {
            if (where.x >= applyX && where.x < applyX + buttonWidth)
            {
                std::vector<int> chosen;
                for (const Row& row : rows)
                    chosen.push_back(row.chosen);
                onApply(chosen);
            }
            else if (where.x >= closeX && where.x < closeX + buttonWidth)
                onClose();
            return;
        }
        const long r = (where.y - rowsTop) / rowHeight;
        if (where.y < rowsTop || r >= static_cast<long>(rows.size()))
            return;
        Row& row = rows[static_cast<size_t>(r)];
        const int n = static_cast<int>(row.options.size());
        if (n < 2)
            return;
        if (where.x >= leftArrowX && where.x < leftArrowX + arrowWidth)
            row.chosen = (row.chosen + n - 1) % n;
        else if (where.x >= rightArrowX && where.x < rightArrowX + arrowWidth)
            row.chosen = (row.chosen + 1) % n;
        else
            return;
        setDirty();
    }

  private:
    // The note over the rows' free space above the buttons, the rest of it
    // left of the buttons; what does not fit ends in "..".
    void drawNote(CDrawContext& context) const
    {
        const long rowsEnd = rowsTop + static_cast<long>(rows.size()) * rowHeight;
        const long above = std::max(1L, (buttonsTop - 4 - rowsEnd) / noteLineHeight);
        size_t from = 0;
        long y = buttonsTop - 4 - above * noteLineHeight;
        for (long i = 0; i < above && from < note.size(); ++i, y += noteLineHeight)
            drawBarText(context, labelX, y + 1,
                        fitBarText(nextLine(note, from, noteChars), SettingsFace::width - 16), dimText);
        if (from >= note.size())
            return;
        std::string last = nextLine(note, from, besideButtonsChars);
        if (from < note.size())
            last = last.substr(0, besideButtonsChars - 2) + "..";
        drawBarText(context, labelX, buttonsTop + 5, fitBarText(last, applyX - labelX - 6), dimText);
    }

    std::vector<Row> rows;
    std::string note;
    std::function<void(const std::vector<int>&)> onApply;
    std::function<void()> onClose;
};

SettingsFace::SettingsFace(CFrame& frame, std::vector<Row> rows, std::string note,
                           std::function<void(const std::vector<int>&)> onApply,
                           std::function<void()> onClose)
{
    for (Row& row : rows)
        if (row.chosen < 0 || row.chosen >= static_cast<int>(row.options.size()))
            row.chosen = 0;
    Page* page = new Page(CRect(0, 0, width, StatusBar::height), std::move(rows), std::move(note),
                          std::move(onApply), std::move(onClose));
    frame.addView(page);
    page->forget();
}
