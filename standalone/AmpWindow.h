// The standalone's window: a top-level X11 window holding the amplifier
// panel and the status bar beside it. The panel is the plug-in's editor,
// linked to the effect core through EditorHost; the window is driven by
// idle() from the main loop. The bar is shown at the panel's scale, and the
// window takes the size of both whenever the player changes the scale.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "standalone/StatusBar.h"

class ZRV4Effect;

class AmpWindow
{
  public:
    // What the window asks of its owner, on the window's thread.
    struct Callbacks
    {
        std::function<void(StatusBar::Action)> onAction; // a button of the bar
        std::function<void()> onEdit;                    // the user changed a parameter on the panel
        std::function<std::vector<std::string>()> presetNames;
        std::function<void(int)> choosePreset; // an index into presetNames()
        std::function<void(int32_t)> learn;    // a control of the panel was right-clicked
    };

    AmpWindow(ZRV4Effect& effect, Callbacks callbacks);
    ~AmpWindow();

    // False with a message when there is no display or the panel cannot open.
    bool open(std::string& error);
    // Handles events and redraws; false once the user closed the window.
    bool idle(const StatusBar::Status& status);
    // The top-level window's X11 id (0 while closed).
    unsigned long windowId() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
