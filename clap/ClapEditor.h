// The panel inside a CLAP host's window: the GUI extension's calls on the
// format-neutral panel at 100, 150 or 200 % (the host's set_scale, the
// player's choice, or a drag snapped to those sizes), embedded in an X11
// window or an HWND, and the panel's idle driven by the host's timer (or, on Windows
// without one, by a thread timer of our own) and, on X11, by the host's
// watch of the panel's display connection. All on the main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "editor/EditorHost.h"
#include "editor/WindowsTimer.h"
#include "interfaces/ClapInterface.h"

class AmpPanel;

class ClapEditor
{
  public:
    // The window system of this platform's build.
    static const char* const api;

    ClapEditor(EditorHost& link, const clap_host* host);
    ~ClapEditor();
    ClapEditor(const ClapEditor&) = delete;
    ClapEditor& operator=(const ClapEditor&) = delete;

    static bool isApiSupported(const char* api, bool floating);
    bool create(const char* api, bool floating);
    void destroy();
    bool setParent(const clap_window* window);
    bool isCreated() const { return created; }
    bool isOpen() const;
    void idle();
    // The size calls of the GUI extension; false before create.
    bool setScale(double scale);
    bool getSize(uint32_t* width, uint32_t* height) const;
    bool adjustSize(uint32_t* width, uint32_t* height) const;
    bool setSize(uint32_t width, uint32_t height);
    // Both ways at the panel's aspect; adjustSize snaps to the offered scales.
    static bool resizeHints(clap_gui_resize_hints* hints);
    // The host timer the panel runs on, if any, and the descriptor the host
    // watches for it.
    bool ownsTimer(clap_id id) const { return hostTimer && id == timerId; }
    bool ownsFd(int fd) const { return fd >= 0 && fd == watchedFd; }

  private:
    void startTimer();
    void stopTimer();
    void watchFd();
    void unwatchFd();
    // Asks the host to give the window the panel's size.
    void requestResize();

    SizedEditorHost link;
    const clap_host* host;
    const clap_host_gui* hostGui = nullptr;
    const clap_host_timer_support* timers = nullptr;
    const clap_host_posix_fd_support* fds = nullptr;
    std::unique_ptr<AmpPanel> panel;
    bool created = false;
    bool hostTimer = false;
    clap_id timerId = CLAP_INVALID_ID;
#if defined(_WIN32)
    WindowsTimer ownTimer;
#endif
    int watchedFd = -1;
};
