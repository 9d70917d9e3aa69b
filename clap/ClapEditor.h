// The panel inside a CLAP host's window: the GUI extension's calls on the
// format-neutral panel at its fixed size, embedded in an X11 window or an
// HWND, and the panel's idle driven by the host's timer (or, on Windows
// without one, by a thread timer of our own) and, on X11, by the host's
// watch of the panel's display connection. All on the main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "clap/ClapInterface.h"
#include "editor/EditorHost.h"

class AmpPanel;

class ClapEditor
{
  public:
    static constexpr uint32_t width = 890;
    static constexpr uint32_t height = 162;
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
    // The host timer the panel runs on, if any, and the descriptor the host
    // watches for it.
    bool ownsTimer(clap_id id) const { return hostTimer && id == timerId; }
    bool ownsFd(int fd) const { return fd >= 0 && fd == watchedFd; }

  private:
    void startTimer();
    void stopTimer();
    void watchFd();
    void unwatchFd();

    EditorHost& link;
    const clap_host* host;
    const clap_host_timer_support* timers = nullptr;
    const clap_host_posix_fd_support* fds = nullptr;
    std::unique_ptr<AmpPanel> panel;
    bool created = false;
    bool hostTimer = false;
    clap_id timerId = CLAP_INVALID_ID;
    uintptr_t ownTimer = 0;
    int watchedFd = -1;
};
