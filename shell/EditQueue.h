// The panel's edits on their way to a host that takes them as events of
// its next process or flush call. Single producer (the panel, on the main
// thread), single consumer (the audio or flush call, which never run at
// once): a fixed ring without locks. A full ring drops the newest edit.
#pragma once

#include <atomic>
#include <cstdint>

struct PanelEdit
{
    enum Kind : uint8_t
    {
        begin,
        perform,
        end
    };
    Kind kind;
    int32_t index;
    float value; // the effect's value, for perform
};

class EditQueue
{
  public:
    bool push(const PanelEdit& e)
    {
        const uint32_t w = writeAt.load(std::memory_order_relaxed);
        if (w - readAt.load(std::memory_order_acquire) >= capacity)
            return false;
        slots[w % capacity] = e;
        writeAt.store(w + 1, std::memory_order_release);
        return true;
    }

    bool pop(PanelEdit& e)
    {
        const uint32_t r = readAt.load(std::memory_order_relaxed);
        if (r == writeAt.load(std::memory_order_acquire))
            return false;
        e = slots[r % capacity];
        readAt.store(r + 1, std::memory_order_release);
        return true;
    }

  private:
    static constexpr uint32_t capacity = 256;
    PanelEdit slots[capacity];
    std::atomic<uint32_t> writeAt{0};
    std::atomic<uint32_t> readAt{0};
};
