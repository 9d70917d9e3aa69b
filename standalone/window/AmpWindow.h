// The standalone's window: a top-level window holding the amplifier panel
// and the status bar beside it (AmpWindow.cpp on X11, AmpWindowWin32.cpp;
// what they show is WindowContent's on both). The panel is the plug-in's editor,
// linked to the effect core through EditorHost; the window is driven by
// idle() from the main loop. The bar is shown at the panel's scale, and the
// window takes the size of both whenever the player changes the scale.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "standalone/window/StatusBar.h"
#include "standalone/window/WindowCallbacks.h"

class ZRV4Effect;

class AmpWindow
{
  public:
    using Callbacks = WindowCallbacks;

    AmpWindow(ZRV4Effect& effect, Callbacks callbacks);
    ~AmpWindow();

    // False with a message when there is no display or the panel cannot open.
    bool open(std::string& error);
    // Handles events and redraws; false once the user closed the window.
    bool idle(const StatusBar::Status& status);
    // Opens the audio settings face at the next idle (when the owner offers
    // audioChoices), or shows it anew with `note` as its last line (empty:
    // the owner's audioNote).
    void showAudioSettings(const std::string& note = "");
    // The top-level window's X11 id or HWND (0 while closed).
    uintptr_t windowId() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
