// A lock-free single-producer, single-consumer queue of MIDI messages: the
// thread that receives MIDI (JACK's audio thread) pushes, the thread that
// acts on them pops. When full, new messages are dropped and counted.
#pragma once

#include <atomic>
#include <cstdint>

#include "standalone/midi/MidiInput.h"

class MidiQueue
{
  public:
    static constexpr uint32_t capacity = 1024; // a power of two

    // Producer; false (and counted) when the queue is full.
    bool push(const MidiMessage& m) noexcept
    {
        const uint32_t tail = writeAt.load(std::memory_order_relaxed);
        if (tail - readAt.load(std::memory_order_acquire) >= capacity)
        {
            dropped.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        slots[tail & (capacity - 1)] = m;
        writeAt.store(tail + 1, std::memory_order_release);
        return true;
    }
    // Consumer; false when empty.
    bool pop(MidiMessage& m) noexcept
    {
        const uint32_t head = readAt.load(std::memory_order_relaxed);
        if (head == writeAt.load(std::memory_order_acquire))
            return false;
        m = slots[head & (capacity - 1)];
        readAt.store(head + 1, std::memory_order_release);
        return true;
    }
    unsigned long droppedCount() const noexcept { return dropped.load(std::memory_order_relaxed); }

  private:
    MidiMessage slots[capacity];
    std::atomic<uint32_t> writeAt{0};
    std::atomic<uint32_t> readAt{0};
    std::atomic<unsigned long> dropped{0};
};
