// The panel in a CLAP host's window (an X11 window or an HWND): the calls of
// the GUI, timer and file descriptor extensions on the panel window. All on
// the main thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "clap/ClapHost.h"
#include "editor/PanelWindow.h"

class ClapEditor final : private HostIdle
{
  public:
    // The window system of this platform's build.
    static const char* const api;

    ClapEditor(EditorHost& panelLink, const clap_host* host) : link(panelLink), host(host) {}
    ClapEditor(const ClapEditor&) = delete;
    ClapEditor& operator=(const ClapEditor&) = delete;

    bool isApiSupported(const char* name, bool floating) const
    {
        return !floating && name != nullptr && std::strcmp(name, api) == 0;
    }
    bool preferredApi(const char** api, bool* floating) const;
    bool create(const char* api, bool floating);
    void destroy() { window.reset(); }
    bool setParent(const clap_window* window);
    bool setTransient(const clap_window*) const { return false; }
    void suggestTitle(const char*) const {}
    // Embedded windows show and hide with their parent.
    bool show() const { return isCreated(); }
    bool hide() const { return isCreated(); }
    bool isCreated() const { return window != nullptr; }
    // The size calls; false before create.
    bool setScale(double scale)
    {
        if (window)
            window->setHostScale(scale);
        return window != nullptr;
    }
    bool getSize(uint32_t* width, uint32_t* height) const;
    bool canResize() const { return true; }
    // Both ways at the panel's aspect; adjustSize snaps to the offered scales.
    bool resizeHints(clap_gui_resize_hints* hints) const;
    bool adjustSize(uint32_t* width, uint32_t* height) const;
    bool setSize(uint32_t width, uint32_t height) { return window && window->resize(width, height); }
    // The host's timer and its watch of the panel's display connection.
    void onTimer(clap_id id)
    {
        if (id != CLAP_INVALID_ID && id == timerId && window)
            window->idle();
    }
    void onFd(int fd, uint32_t /*flags*/)
    {
        if (window && window->watches(fd))
            window->idle();
    }

  private:
    bool startTimer(unsigned milliseconds) override;
    void stopTimer() override;
    bool watchFd(int fd) override
    {
        return callIfSet(host, fds, &clap_host_posix_fd_support::register_fd, fd,
                         CLAP_POSIX_FD_READ | CLAP_POSIX_FD_ERROR);
    }
    void unwatchFd(int fd) override { callIfSet(host, fds, &clap_host_posix_fd_support::unregister_fd, fd); }

    EditorHost& link;
    const clap_host* host;
    const clap_host_gui* hostGui = hostExtension<clap_host_gui>(host, CLAP_EXT_GUI);
    const clap_host_timer_support* timers =
        hostExtension<clap_host_timer_support>(host, CLAP_EXT_TIMER_SUPPORT);
    const clap_host_posix_fd_support* fds =
        hostExtension<clap_host_posix_fd_support>(host, CLAP_EXT_POSIX_FD_SUPPORT);
    clap_id timerId = CLAP_INVALID_ID;
    // Declared last: the window stops its idle and unwatches its connection
    // through the members above when it goes.
    std::unique_ptr<PanelWindow> window;
};
