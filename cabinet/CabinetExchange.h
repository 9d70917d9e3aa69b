// Hands a CabinetSet made on another thread to the audio thread without a
// lock, and frees the one it replaces off the audio thread.
//
//   offer (any thread but the audio thread, one at a time): frees the
//       retired set, then swaps the new set into `offered` (freeing one never
//       taken); withdraw takes back a set never taken;
//   takeOffer, releasePrevious (audio thread, at a block start): when a set
//       is offered and the one before has been released, the caller switches
//       to it; the set it used stays alive (its kernels may still fade out)
//       until the caller releases it, which moves it to a `retired` slot,
//       for the next offer or the destructor to free.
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
        for (auto& r : retired)
            delete r.exchange(nullptr);
        delete previous;
        delete inUse;
    }
    CabinetExchange(const CabinetExchange&) = delete;
    CabinetExchange& operator=(const CabinetExchange&) = delete;

    void offer(std::unique_ptr<CabinetSet> set)
    {
        for (auto& r : retired)
            delete r.exchange(nullptr, std::memory_order_acquire);
        delete offered.exchange(set.release(), std::memory_order_acq_rel);
    }
    // The set offered and not taken, if any, no longer offered.
    std::unique_ptr<CabinetSet> withdraw()
    {
        return std::unique_ptr<CabinetSet>(offered.exchange(nullptr, std::memory_order_acq_rel));
    }

    // Audio side: a set is offered (it may be taken at the next chance).
    bool hasOffer() const noexcept { return offered.load(std::memory_order_relaxed) != nullptr; }
    // Audio side: the set in use, and the one before while not released.
    CabinetSet& current() const noexcept { return *inUse; }
    CabinetSet* before() const noexcept { return previous; }
    // Audio side: makes an offered set the one in use, when there is one and
    // the set before has been released and freed; the caller then moves its
    // convolvers to the new kernels and calls releasePrevious once nothing
    // uses the old ones.
    bool takeOffer() noexcept
    {
        if (previous != nullptr || freeSlot() == nullptr || offered.load(std::memory_order_relaxed) == nullptr)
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
        if (previous == nullptr)
            return;
        std::atomic<CabinetSet*>* slot = freeSlot();
        if (slot == nullptr)
            return; // both slots wait for an offer to free them
        slot->store(previous, std::memory_order_release);
        previous = nullptr;
    }

  private:
    std::atomic<CabinetSet*>* freeSlot() noexcept
    {
        for (auto& r : retired)
            if (r.load(std::memory_order_acquire) == nullptr)
                return &r;
        return nullptr;
    }

    CabinetSet* inUse;
    CabinetSet* previous = nullptr;
    std::atomic<CabinetSet*> offered{nullptr};
    // Sets no longer used, for the next offer to free: two, so that a set
    // released while an offer waits leaves room to take that offer.
    std::atomic<CabinetSet*> retired[2] = {{nullptr}, {nullptr}};
};
