// The reference count of one of our VST3 objects: one reference for its
// creator to start with, more as the host asks for its interfaces, and the
// object deletes itself with the last.
#pragma once

#include <atomic>

#include "interfaces/Vst3Interface.h"

namespace vst3
{

class References
{
  public:
    uint32 add() { return count.fetch_add(1, std::memory_order_relaxed) + 1; }
    // The references left; with none, the object is deleted.
    template <typename Object> uint32 release(Object* object)
    {
        const uint32 left = count.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete object;
        return left;
    }

  private:
    std::atomic<uint32> count{1};
};

} // namespace vst3
