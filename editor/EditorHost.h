// What the editor needs from the plug-in side: the current parameter values,
// which it reads on its own thread when it idles, and a way to report the
// user's edits as gestures (begin, one or more values, end). Each plug-in
// format implements it once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class EditorHost
{
  public:
    virtual ~EditorHost() = default;

    // Normalised value (0..1 for most parameters) last set from any side.
    virtual float getParameter(int32_t index) = 0;
    virtual void beginEdit(int32_t index) = 0;
    virtual void performEdit(int32_t index, float value) = 0;
    virtual void endEdit(int32_t index) = 0;
    // The user right-clicked the control of a parameter (the standalone arms
    // MIDI learn for it); plug-in hosts have their own menus and ignore it.
    virtual void controlContextRequested(int32_t /*index*/) {}

    // The panel's cabinet selector: the names it offers, "Off" first. None
    // hides the selector, for a format without the Cabinet parameter. By
    // default the Cabinet parameter's own choices.
    virtual std::vector<std::string> cabinetNames();
    // The entry in use, an index into cabinetNames().
    virtual int currentCabinet();
    // The player chose an entry; by default one gesture on Cabinet.
    virtual void chooseCabinet(int entry);
};
