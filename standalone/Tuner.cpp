#include "standalone/Tuner.h"

#include <algorithm>
#include <cmath>

namespace
{
size_t powerOfTwoAtLeast(double n)
{
    size_t p = 1;
    while (static_cast<double>(p) < n)
        p <<= 1;
    return p;
}
} // namespace

Tuner::Tuner(double maxRate)
{
    // Room for a window and a quarter second more: the analysing thread may
    // be that late without losing a sample.
    const size_t size = powerOfTwoAtLeast(maxRate * (windowSeconds + 0.25));
    ringMask = size - 1;
    ring.reset(new std::atomic<float>[size]);
    for (size_t i = 0; i < size; ++i)
        ring[i].store(0.0f, std::memory_order_relaxed);
    history.reserve(static_cast<size_t>(maxRate * windowSeconds) + 1);
}

void Tuner::push(const float* samples, uint32_t count) noexcept
{
    const uint64_t at = written.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < count; ++i)
        ring[(at + i) & ringMask].store(samples[i], std::memory_order_relaxed);
    written.store(at + count, std::memory_order_release);
}

void Tuner::clear()
{
    consumed = written.load(std::memory_order_acquire);
    filled = 0;
    sinceAnalysis = 0;
    current = Reading{};
}

void Tuner::setReference(double hz)
{
    if (std::isfinite(hz))
        referenceA = std::min(highestReference, std::max(lowestReference, hz));
    if (current.valid)
        current = readingOf(current.frequency, referenceA);
}

bool Tuner::update()
{
    const double rate = sampleRate.load(std::memory_order_relaxed);
    const size_t windowLength = static_cast<size_t>(std::lround(rate * windowSeconds));
    const uint64_t hop = static_cast<uint64_t>(std::lround(rate * hopSeconds));
    if (rate != rateInUse || history.size() != windowLength)
    {
        rateInUse = rate;
        history.assign(windowLength, 0.0f);
        filled = 0;
        sinceAnalysis = 0;
    }
    bool changed = false;
    const uint64_t end = written.load(std::memory_order_acquire);
    const uint64_t ringSize = ringMask + 1;
    if (end - consumed > ringSize - 1024)
    {
        // Lost samples: start the window again from what the ring still holds.
        consumed = end - std::min<uint64_t>(end, windowLength);
        filled = 0;
        sinceAnalysis = 0;
    }
    while (consumed < end)
    {
        // Take up to the next analysis point.
        const uint64_t toHop = hop > sinceAnalysis ? hop - sinceAnalysis : 1;
        if (windowLength == 0 || toHop > windowLength)
            break;
        const size_t take = static_cast<size_t>(std::min<uint64_t>(end - consumed, toHop));
        // The window moves on by take samples (take <= hop < window).
        std::copy(history.begin() + static_cast<long>(take), history.end(), history.begin());
        for (size_t i = 0; i < take; ++i)
            history[windowLength - take + i] =
                ring[(consumed + i) & ringMask].load(std::memory_order_relaxed);
        filled = std::min(windowLength, filled + take);
        consumed += take;
        sinceAnalysis += take;
        if (sinceAnalysis < hop)
            continue;
        sinceAnalysis = 0;
        Reading next;
        if (filled == windowLength && windowLength > 0)
        {
            const PitchDetector::Result r =
                detector.analyse(history.data(), static_cast<int>(windowLength), rate);
            if (r.found)
                next = readingOf(r.frequency, referenceA);
        }
        changed = changed || next.valid || current.valid;
        current = next;
    }
    return changed;
}

Tuner::Reading Tuner::readingOf(double frequency, double referenceA)
{
    Reading r;
    if (!(frequency > 0.0) || !(referenceA > 0.0))
        return r;
    const double semitones = 12.0 * std::log2(frequency / referenceA);
    const double nearest = std::floor(semitones + 0.5);
    r.valid = true;
    r.frequency = frequency;
    r.note = 69 + static_cast<int>(nearest);
    r.cents = 100.0 * (semitones - nearest);
    return r;
}

std::string Tuner::noteName(int note)
{
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    const int octave = (note >= 0 ? note / 12 : (note - 11) / 12) - 1;
    return std::string(names[((note % 12) + 12) % 12]) + std::to_string(octave);
}
