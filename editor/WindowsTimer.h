// A thread timer on Windows for a plug-in editor whose host lends it no
// timer: it calls its function every period, from the message loop of the
// thread that started it. SetTimer's callback carries no context, so a table
// finds each timer by its ID.
#pragma once

#if defined(_WIN32)
#include <cstdint>
#include <functional>

class WindowsTimer
{
  public:
    WindowsTimer() = default;
    ~WindowsTimer() { stop(); }
    WindowsTimer(const WindowsTimer&) = delete;
    WindowsTimer& operator=(const WindowsTimer&) = delete;

    // Starts calling tick every period (a running timer is stopped first);
    // false when Windows gives no timer.
    bool start(unsigned milliseconds, std::function<void()> tick);
    void stop();

    // The timer's ID came round: calls its function.
    static void fire(uintptr_t id);

  private:
    uintptr_t id = 0;
    std::function<void()> tick;
};
#endif
