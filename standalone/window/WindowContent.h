// What the standalone's window holds on every platform: the amplifier panel,
// the status bar beside it at the panel's scale, and the preset list and the
// audio settings face over the panel's right end. The platform's window
// (AmpWindow.cpp on X11, AmpWindowWin32.cpp) derives from it, gives it its
// windows and calls idle() once its own events are handled: frames are made
// and destroyed there, outside their own event handling.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "editor/AmpPanel.h"
#include "standalone/window/EffectEditorHost.h"
#include "standalone/window/SettingsFace.h"
#include "standalone/window/StatusBar.h"
#include "standalone/window/WindowCallbacks.h"

class CFrame;

class WindowContent
{
  public:
    WindowContent(ZRV4Effect& effect, WindowCallbacks callbacks);
    WindowContent(const WindowContent&) = delete;
    WindowContent& operator=(const WindowContent&) = delete;
    virtual ~WindowContent() = default;

    // Opens the panel in the top-level window and the bar beside it; false
    // with a message.
    bool open(void* topLevel, std::string& error);
    // Draws and follows the player's requests; false when the bar could not
    // be made again at a new scale.
    bool idle(const StatusBar::Status& status);
    // At the next idle, opens the audio settings face (when the owner offers
    // audioChoices) or closes it when it is open; showSettings() only opens,
    // or shows it anew with `note` as its last line (empty: audioNote()).
    void toggleSettings() { faceRequested = true; }
    void showSettings(const std::string& note = "")
    {
        if (!face.frame || !note.empty())
        {
            faceShown = true;
            shownNote = note;
        }
    }
    // Ends the frames and the panel; called before the windows go.
    void close();

    const WindowCallbacks& callbacks() const { return calls; }

  protected:
    // The platform's windows; a holder is what a CFrame takes as its parent
    // (an X11 window id, an HWND). fit() sizes the top-level window for the
    // panel and the bar beside it, moves the bar's holder there and gives it.
    virtual void* fit(int panelWidth, int barWidth, int height) = 0;
    // A holder in front of the panel, from x, width by height.
    virtual void* openHolder(int x, int width, int height) = 0;
    virtual void closeHolder(void* holder) = 0;

  private:
    // A frame over the panel's right end, in a holder of its own.
    struct Overlay
    {
        void* holder = nullptr;
        std::unique_ptr<CFrame> frame;
    };
    void openOverlay(Overlay& overlay, int width);
    void closeOverlay(Overlay& overlay);
    bool layout();
    void openMenu(const std::string& current);
    void closeMenu();
    void openFace(const std::string& note);
    void closeFace();

    EffectEditorHost host;
    AmpPanel panel;
    WindowCallbacks calls;
    int barScale = 0;
    std::unique_ptr<CFrame> barFrame;
    std::unique_ptr<StatusBar> bar;
    bool menuRequested = false;
    int chosen = -1;
    Overlay menu;
    std::unique_ptr<PresetMenu> presetMenu;
    bool faceRequested = false;
    bool faceClosing = false;
    bool faceShown = false;
    std::string shownNote;
    std::vector<int> applied;
    bool applyRequested = false;
    Overlay face;
    std::unique_ptr<SettingsFace> settingsFace;
};
