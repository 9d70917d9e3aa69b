#include "editor/WindowsTimer.h"

#include <map>
#include <mutex>

#include <windows.h>

namespace
{

// The running timers by ID. Editors on several threads may start and stop
// theirs at once.
std::mutex timersLock;
std::map<UINT_PTR, WindowsTimer*> timers;

void CALLBACK onTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    WindowsTimer::fire(id);
}

} // namespace

void WindowsTimer::fire(uintptr_t id)
{
    WindowsTimer* timer = nullptr;
    {
        std::lock_guard<std::mutex> lock(timersLock);
        auto it = timers.find(id);
        if (it != timers.end())
            timer = it->second;
    }
    // Outside the lock: the function may stop its timer.
    if (timer != nullptr)
        timer->tick();
}

bool WindowsTimer::start(unsigned milliseconds, std::function<void()> function)
{
    stop();
    tick = std::move(function);
    id = SetTimer(nullptr, 0, milliseconds, onTimer);
    if (id == 0)
        return false;
    std::lock_guard<std::mutex> lock(timersLock);
    timers[id] = this;
    return true;
}

void WindowsTimer::stop()
{
    if (id == 0)
        return;
    KillTimer(nullptr, id);
    std::lock_guard<std::mutex> lock(timersLock);
    timers.erase(id);
    id = 0;
}
