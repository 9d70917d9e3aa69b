// The amplifier panel: 890 x 162 pixels with two faces, on the toolkit. The
// front carries the controls of the three channels, the channel selector, the
// stereo/mono and power switches; the back the level knobs and the
// oversampling selector, and the cabinet selector where the host has the
// Cabinet. Parameter 24 "Panel View" picks the face. Every control's tag is
// its parameter index.
//
// The panel knows no plug-in format: it reads the values through its
// EditorHost when it idles, on the interface thread, and reports the user's
// edits through it; nothing calls into the panel from the audio thread. Each
// format wraps it in its own editor or UI object and forwards open, close,
// idle and the knob mode.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/EditorHost.h"
#include "shell/ParameterTable.h"
#include "toolkit/CControlListener.h"
#include "toolkit/CFrame.h"

class CBitmap;
class CControl;
class CabinetSelector;

class AmpPanel : public CControlListener, public CFrameOwner
{
  public:
    static constexpr int width = 890;
    static constexpr int height = 162;

    explicit AmpPanel(EditorHost& host);
    ~AmpPanel() override;

    AmpPanel(const AmpPanel&) = delete;
    AmpPanel& operator=(const AmpPanel&) = delete;

    // Makes the panel's window in parentWindow: an X11 window id (null: a
    // top-level window) or an HWND. An open panel is closed first. False when
    // no window could be made (no display, no such parent); the panel is then
    // closed.
    bool open(void* parentWindow);
    // Closing twice, or a panel never opened, is harmless.
    void close();
    bool isOpen() const { return getFrame() != nullptr; }
    // Moves the controls to the current values, turns the panel when
    // parameter 24 changed, handles the window's events and redraws what
    // changed. Nothing happens while closed.
    void idle();

    // The panel's own native window (X11 id or HWND); null while closed.
    void* platformWindow() const;
    // On X11 the file descriptor of the panel's display connection, which a
    // host's run loop can watch to call idle when events arrive; -1 while
    // closed and on other platforms.
    int eventFd() const;

    // How knobs follow a drag: 0 circular (the click sets the angle), 1
    // relative circular, 2 linear (vertical drag, the default). Any thread.
    // Other values are refused (false) and the mode stays.
    bool setKnobMode(int mode);
    int getKnobMode() const override { return knobMode.load(std::memory_order_relaxed); }

    // The control of a parameter index; null while closed or for other indices.
    CControl* getControl(int32_t index) const;
    // The cabinet selector; null while closed or where the host has no Cabinet.
    CabinetSelector* getCabinetSelector() const { return cabinetView; }
    bool isBackShown() const { return backShown; }
    CFrame* getFrame() const { return frame.load(std::memory_order_acquire); }

    void valueChanged(CDrawContext* context, CControl* control) override;
    void controlBeginEdit(CControl* control) override;
    void controlEndEdit(CControl* control) override;
    void controlContextRequested(CControl* control) override;

  private:
    void showPanel(bool front);
    void pollValues();
    void stepCabinet(int step);
    static bool isParameterTag(long tag);

    EditorHost& host;

    // Set by open and close; read by the host's calls, which not every host
    // makes from one thread.
    std::atomic<CFrame*> frame{nullptr};
    std::atomic<int> knobMode{kLinearKnob};

    // Every parameter has one control, held here from open to close whether
    // its face is shown or not.
    CControl* controls[kNumParameters] = {};
    CabinetSelector* cabinetView = nullptr;
    // The host's cabinet list, read at open and at each step.
    std::vector<std::string> cabinetNames;
    CBitmap* frontImage = nullptr;
    CBitmap* backImage = nullptr;

    // The Panel View value the shown face was chosen for.
    float panelValue = 0.0f;
    bool backShown = false;
};
