// The slim bar beside the panel in the standalone's window, drawn with the
// toolkit: the preset selector (previous, next, save, delete), the input
// meter with its clip lamp, and the JACK figures (rate, buffer, load, xruns).
// Everything runs on the window's thread; the figures come from Status.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "toolkit/CView.h"

class CFrame;

class StatusBar
{
  public:
    static constexpr int width = 150;
    static constexpr int height = 162;

    struct Status
    {
        std::string preset; // the preset in use, or empty after an edit
        float inputPeakDb = -120.0f;
        bool clip = false;
        unsigned rate = 0;
        unsigned buffer = 0;
        float load = 0.0f; // percent
        unsigned xruns = 0;
        int latency = 0;
    };
    enum class Action
    {
        menu, // the preset name was clicked: open or close the list
        previous,
        next,
        save,
        remove,
        resetClip
    };

    // Builds the views into frame, a frame of width x height.
    StatusBar(CFrame& frame, std::function<void(Action)> onAction);
    // Shows new figures; only what changed is redrawn.
    void show(const Status& status);

  private:
    class Text;
    class NameField;
    class Meter;
    class Button;

    NameField* presetName = nullptr;
    Meter* meter = nullptr;
    Text* lines[4] = {};
    Status shown;
    bool first = true;
};

// The list of presets that opens over the panel's right end when the preset
// name is clicked: one row a preset, the one in use marked; a click on a row
// chooses it. Longer lists are shown a page at a time ("MORE" turns the page).
class PresetMenu
{
  public:
    static constexpr int width = 180;
    static constexpr int rowHeight = 12;

    // Builds the views into frame, a frame of width x StatusBar::height.
    PresetMenu(CFrame& frame, const std::vector<std::string>& names, const std::string& current,
               std::function<void(int)> onChoice);

  private:
    class Rows;
};

// Draws text in the toolkit's image with a 5x7 pixel font, scaled by `scale`;
// lower case is shown as capitals. For the standalone's bar.
void drawBarText(class CDrawContext& context, long x, long y, const std::string& text, uint32_t colour,
                 int scale = 1);
