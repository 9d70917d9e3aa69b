#include "standalone/tuner/Tuner.h"

#include <algorithm>
#include <cmath>

namespace
{
// Below this RMS (about -60 dBFS) a slice is silence, not a pluck.
constexpr double silence = 1e-3;
// A slice this many times the energy of the slices before is a pluck.
constexpr double onsetRatio = 10.0;
// A slice this much under the loudest of the slices before is a mute.
constexpr double muteRatio = 1e-3;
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
    restart();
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
        restart();
    }
    bool changed = current.valid;
    const uint64_t end = written.load(std::memory_order_acquire);
    const uint64_t ringSize = ringMask + 1;
    if (end - consumed > ringSize - 1024)
    {
        // Lost samples: start the window again from what the ring still holds.
        consumed = end - std::min<uint64_t>(end, windowLength);
        restart();
    }
    const size_t slice = std::max<size_t>(1, static_cast<size_t>(std::lround(rate * sliceSeconds)));
    const size_t attack = static_cast<size_t>(std::lround(rate * attackSeconds));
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
        {
            const float x = ring[(consumed + i) & ringMask].load(std::memory_order_relaxed);
            history[windowLength - take + i] = x;
            watchOnset(x, slice);
        }
        filled = std::min(windowLength, filled + take);
        consumed += take;
        sinceAnalysis += take;
        if (sinceAnalysis < hop)
            continue;
        sinceAnalysis = 0;
        // The samples from the attack's end on, at most a window of them.
        const size_t usable = sinceOnset > attack ? std::min(filled, sinceOnset - attack) : 0;
        PitchDetector::Result r;
        if (usable > 0)
            r = detector.analyse(history.data() + (windowLength - usable), static_cast<int>(usable), rate);
        confirm(r);
        changed = changed || current.valid;
    }
    return changed;
}

void Tuner::restart()
{
    filled = 0;
    sinceAnalysis = 0;
    sinceOnset = 0;
    sliceEnergy = 0.0;
    sliceFill = 0;
    for (double& e : recentEnergy)
        e = 0.0;
    agreeing = 0;
    misses = 0;
    current = Reading{};
}

void Tuner::watchOnset(float x, size_t slice)
{
    // Energy by slices of a millisecond. A slice above the silence and ten
    // times the mean of the slices before is a pluck; one 30 dB under the
    // loudest of them is a string muted. Either way the analysis starts over
    // from there, and what was shown goes.
    sinceOnset = std::min<size_t>(sinceOnset + 1, history.size() + slice);
    sliceEnergy += static_cast<double>(x) * x;
    if (++sliceFill < slice)
        return;
    double before = 0.0, loudest = 0.0;
    for (double e : recentEnergy)
    {
        before += e;
        loudest = std::max(loudest, e);
    }
    before /= static_cast<double>(recentEnergy.size());
    const double floor = static_cast<double>(slice) * silence * silence;
    const bool pluck = sliceEnergy > floor && sliceEnergy > onsetRatio * before;
    const bool muted = loudest > floor && sliceEnergy < muteRatio * loudest;
    if (pluck || muted)
    {
        sinceOnset = slice;
        agreeing = 0;
        current = Reading{};
    }
    for (size_t i = recentEnergy.size() - 1; i > 0; --i)
        recentEnergy[i] = recentEnergy[i - 1];
    recentEnergy[0] = sliceEnergy;
    sliceEnergy = 0.0;
    sliceFill = 0;
}

void Tuner::confirm(const PitchDetector::Result& r)
{
    // A pitch is shown once `confirmations` analyses in a row agree on it
    // within `agreementCents`; after that each agreeing analysis moves the
    // reading on, and one that disagrees takes it away until a pitch is
    // confirmed again. One analysis that finds nothing (a glitch) changes
    // nothing; two in a row clear the reading.
    if (!r.found)
    {
        if (++misses >= 2)
        {
            agreeing = 0;
            current = Reading{};
        }
        return;
    }
    misses = 0;
    const bool agrees =
        agreeing > 0 && std::fabs(1200.0 * std::log2(r.frequency / candidate)) <= agreementCents;
    agreeing = agrees ? agreeing + 1 : 1;
    candidate = r.frequency;
    if (agreeing >= confirmations)
        current = readingOf(r.frequency, referenceA);
    else
        current = Reading{};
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
