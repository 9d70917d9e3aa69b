#include "clap/ClapEditor.h"

#include <cstring>
#include <new>

#include "editor/AmpPanel.h"

namespace
{

// Idle period: often enough for smooth knobs, rare enough to cost nothing.
constexpr uint32_t idleMilliseconds = 30;

} // namespace

#if defined(_WIN32)
const char* const ClapEditor::api = CLAP_WINDOW_API_WIN32;
#else
const char* const ClapEditor::api = CLAP_WINDOW_API_X11;
#endif

ClapEditor::ClapEditor(EditorHost& panelLink, const clap_host* host)
    : link(panelLink, [this](int, int) { requestResize(); }), host(host)
{
    if (host == nullptr || host->get_extension == nullptr)
        return;
    hostGui = static_cast<const clap_host_gui*>(host->get_extension(host, CLAP_EXT_GUI));
    timers = static_cast<const clap_host_timer_support*>(host->get_extension(host, CLAP_EXT_TIMER_SUPPORT));
    fds =
        static_cast<const clap_host_posix_fd_support*>(host->get_extension(host, CLAP_EXT_POSIX_FD_SUPPORT));
}

ClapEditor::~ClapEditor()
{
    destroy();
}

bool ClapEditor::isApiSupported(const char* name, bool floating)
{
    return !floating && name != nullptr && std::strcmp(name, api) == 0;
}

bool ClapEditor::create(const char* name, bool floating)
{
    if (created || !isApiSupported(name, floating))
        return false;
    panel.reset(new (std::nothrow) AmpPanel(link));
    if (!panel)
        return false;
    created = true;
    startTimer();
    return true;
}

void ClapEditor::destroy()
{
    if (!created)
        return;
    stopTimer();
    unwatchFd();
    panel->close();
    panel.reset();
    created = false;
}

bool ClapEditor::setParent(const clap_window* window)
{
    if (!created || window == nullptr || window->api == nullptr || std::strcmp(window->api, api) != 0)
        return false;
#if defined(_WIN32)
    void* parent = window->win32;
#else
    void* parent = reinterpret_cast<void*>(static_cast<uintptr_t>(window->x11));
#endif
    if (parent == nullptr)
        return false;
    // A second parent: the panel moves into the new window.
    unwatchFd();
    if (!panel->open(parent))
        return false;
    watchFd();
    return true;
}

bool ClapEditor::setScale(double scale)
{
    if (!created)
        return false;
    if (panel->setHostScale(scale) && panel->isOpen())
        requestResize();
    return true;
}

bool ClapEditor::getSize(uint32_t* width, uint32_t* height) const
{
    if (!created || width == nullptr || height == nullptr)
        return false;
    *width = static_cast<uint32_t>(panel->viewWidth());
    *height = static_cast<uint32_t>(panel->viewHeight());
    return true;
}

bool ClapEditor::adjustSize(uint32_t* width, uint32_t* height) const
{
    if (!created || width == nullptr || height == nullptr)
        return false;
    // The largest scale within what the player dragged, at the panel's aspect.
    const int percent = AmpPanel::scaleToFit(*width, *height);
    *width = static_cast<uint32_t>(AmpPanel::widthAt(percent));
    *height = static_cast<uint32_t>(AmpPanel::heightAt(percent));
    return true;
}

bool ClapEditor::setSize(uint32_t width, uint32_t height)
{
    if (!created)
        return false;
    const int percent = AmpPanel::scaleOfSize(width, height);
    return percent != 0 && panel->setScale(percent);
}

bool ClapEditor::resizeHints(clap_gui_resize_hints* hints)
{
    if (hints == nullptr)
        return false;
    *hints = clap_gui_resize_hints{true, true, true, AmpPanel::width, AmpPanel::height};
    return true;
}

void ClapEditor::requestResize()
{
    if (hostGui != nullptr && hostGui->request_resize != nullptr && panel)
        hostGui->request_resize(host, static_cast<uint32_t>(panel->viewWidth()),
                                static_cast<uint32_t>(panel->viewHeight()));
}

bool ClapEditor::isOpen() const
{
    return panel && panel->isOpen();
}

void ClapEditor::idle()
{
    if (isOpen())
        panel->idle();
}

void ClapEditor::startTimer()
{
    if (timers != nullptr && timers->register_timer != nullptr &&
        timers->register_timer(host, idleMilliseconds, &timerId))
    {
        hostTimer = true;
        return;
    }
#if defined(_WIN32)
    ownTimer.start(idleMilliseconds, [this] { idle(); });
#endif
}

void ClapEditor::stopTimer()
{
    if (hostTimer && timers->unregister_timer != nullptr)
        timers->unregister_timer(host, timerId);
    hostTimer = false;
    timerId = CLAP_INVALID_ID;
#if defined(_WIN32)
    ownTimer.stop();
#endif
}

void ClapEditor::watchFd()
{
    // Events on the panel's display connection are handled as they arrive,
    // not only at the next timer tick.
    const int fd = panel->eventFd();
    if (fd >= 0 && fds != nullptr && fds->register_fd != nullptr &&
        fds->register_fd(host, fd, CLAP_POSIX_FD_READ | CLAP_POSIX_FD_ERROR))
        watchedFd = fd;
}

void ClapEditor::unwatchFd()
{
    if (watchedFd >= 0 && fds->unregister_fd != nullptr)
        fds->unregister_fd(host, watchedFd);
    watchedFd = -1;
}
