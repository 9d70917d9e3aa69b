// Hands a CabinetSet made on another thread to the audio thread without a
// lock, and frees the one it replaces off the audio thread.
//
//   offer (any thread but the audio thread): frees the retired set, then
//       swaps the new set into `offered` (freeing one never taken);
//   takeOffer, releasePrevious (audio thread, at a block start): when a set
//       is offered and the one retired before has been freed, the caller
//       switches to it, and the set it used moves to `retired`, for the next
//       offer or the destructor to free.
#pragma once

#include <atomic>
#include <memory>

#include "cabinet/CabinetSet.h"

class CabinetExchange
{
  public:
    explicit CabinetExchange(std::unique_ptr<CabinetSet> first) : inUse(first.release()) {}
    ~CabinetExchange()
    {
        delete offered.exchange(nullptr);
        delete retired.exchange(nullptr);
        delete inUse;
    }
    CabinetExchange(const CabinetExchange&) = delete;
    CabinetExchange& operator=(const CabinetExchange&) = delete;

    void offer(std::unique_ptr<CabinetSet> set)
    {
        delete retired.exchange(nullptr, std::memory_order_acquire);
        delete offered.exchange(set.release(), std::memory_order_acq_rel);
    }

    // Audio side: the set in use.
    const CabinetSet& current() const noexcept { return *inUse; }
    // Audio side: makes an offered set the one in use, when there is one and
    // the set before the last has been freed; the caller then moves its
    // convolvers to the new kernels and calls releasePrevious.
    bool takeOffer() noexcept
    {
        if (retired.load(std::memory_order_acquire) != nullptr ||
            offered.load(std::memory_order_relaxed) == nullptr)
            return false;
        CabinetSet* fresh = offered.exchange(nullptr, std::memory_order_acq_rel);
        if (fresh == nullptr)
            return false;
        previous = inUse;
        inUse = fresh;
        return true;
    }
    // Audio side: nothing uses the previous set's kernels any more.
    void releasePrevious() noexcept
    {
        retired.store(previous, std::memory_order_release);
        previous = nullptr;
    }

  private:
    CabinetSet* inUse;
    CabinetSet* previous = nullptr;
    std::atomic<CabinetSet*> offered{nullptr};
    std::atomic<CabinetSet*> retired{nullptr};
};
