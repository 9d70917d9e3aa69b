// The standalone's window: a top-level window holding the amplifier panel
// and the status bar beside it (AmpWindow.cpp on X11, AmpWindowWin32.cpp;
// what they show is WindowContent's on both). The panel is the plug-in's editor,
// linked to the effect core through EditorHost; the window is driven by
// idle() from the main loop. The bar is shown at the panel's scale, and the
// window takes the size of both whenever the player changes the scale.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "standalone/window/SettingsFace.h"
#include "standalone/window/StatusBar.h"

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
        // The panel's cabinet list, when it is more than the Cabinet choices:
        // its names, the entry of a Cabinet choice, the entry chosen, and a
        // step from an entry (the entry taken, -1 for none).
        std::function<std::vector<std::string>()> cabinetNames;
        std::function<int(int)> currentCabinet;
        std::function<void(int)> chooseCabinet;
        std::function<int(int, int)> stepCabinet;
        // The session ends (Windows): the process is ended once this returns.
        std::function<void()> sessionEnds;
        // The audio settings face (on Windows from the window menu's "Audio
        // settings"): its rows, and applying a choice, which gives the line
        // the face shows next (what plays now, or why it failed).
        std::function<std::vector<SettingsFace::Row>()> audioChoices;
        std::function<std::string(const std::vector<int>&)> applyAudio;
        std::function<std::string()> audioNote;
    };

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
