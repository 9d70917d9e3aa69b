// The convolution kernels of every cabinet at one sample rate, one per side
// (the built-in cabinets use the same kernel for both). Built off the audio
// thread, read-only afterwards; CabinetExchange hands it to the audio thread.
#pragma once

#include <memory>
#include <vector>

#include "cabinet/ConvolutionKernel.h"

class CabinetSet
{
  public:
    // Every built-in cabinet at the rate (allocates; not for the audio thread).
    explicit CabinetSet(double rate);

    double rate() const noexcept { return sampleRate; }
    // Cabinets 1..count(); 0 is Off.
    int count() const noexcept { return static_cast<int>(entries.size()); }
    // The kernel of a cabinet for side 0 or 1; null for Off or a number out
    // of range.
    const ConvolutionKernel* kernel(int cabinet, int side) const noexcept;

    // Adds a cabinet from impulse responses at this set's rate: one for both
    // sides (right empty) or one per side.
    void add(const std::vector<double>& left, const std::vector<double>& right);

    // The largest block and partition count of any built-in kernel at any
    // accepted rate (8 to 384 kHz): what a Convolver must hold.
    static int maxBlock();
    static int maxPartitions();

  private:
    struct Entry
    {
        std::shared_ptr<const ConvolutionKernel> side[2];
    };
    double sampleRate;
    std::vector<Entry> entries;
};
