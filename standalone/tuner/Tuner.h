// The standalone's chromatic tuner. The audio thread only copies the input
// into a lock-free ring (push); another thread calls update, which takes
// what arrived and, every 5 ms of audio, analyses what was heard since the
// last pluck's attack (up to 150 ms) with the PitchDetector. Nothing is shown
// until two analyses in a row agree, so the first reading already names the
// right note; a pluck or a mute takes the reading away at once. A reading
// names the nearest note of the equal-tempered scale on the reference A (430
// to 450 Hz) and the deviation in cents.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "standalone/tuner/PitchDetector.h"

class Tuner
{
  public:
    static constexpr double windowSeconds = 0.15;
    static constexpr double hopSeconds = 0.005;
    // After a pluck, the attack (the pick's scrape) is left out of the analysis.
    static constexpr double attackSeconds = 0.003;
    static constexpr double sliceSeconds = 0.001;
    static constexpr int confirmations = 2;
    static constexpr double agreementCents = 10.0;
    static constexpr double lowestReference = 430.0, highestReference = 450.0;

    struct Reading
    {
        bool valid = false;
        double frequency = 0.0;
        int note = 0;       // MIDI note number: 69 is A4, 40 E2
        double cents = 0.0; // from the note, -50..+50
    };

    // Sample rates up to maxRate are served.
    explicit Tuner(double maxRate = 384000.0);
    Tuner(const Tuner&) = delete;
    Tuner& operator=(const Tuner&) = delete;

    // Audio thread: copies the samples; never blocks nor allocates.
    void push(const float* samples, uint32_t count) noexcept;

    // Any thread; the analysis starts afresh at a new rate.
    void setSampleRate(double rate) noexcept { sampleRate.store(rate, std::memory_order_relaxed); }

    // The analysing thread: takes what arrived and analyses it; true when a
    // reading was made or cleared. Samples that the ring lost (the thread was
    // late by more than the ring holds) restart the window.
    bool update();
    Reading reading() const { return current; }
    // Drops what was heard (the tuner was switched on again).
    void clear();

    void setReference(double hz);
    double reference() const { return referenceA; }

    // "E2", "A#4".
    static std::string noteName(int note);
    // The reading of a frequency on a reference A.
    static Reading readingOf(double frequency, double referenceA);

  private:
    void restart();
    void watchOnset(float x, size_t slice);
    void confirm(const PitchDetector::Result& r);

    // The single-producer ring: samples and the count written so far.
    size_t ringMask;
    std::unique_ptr<std::atomic<float>[]> ring;
    std::atomic<uint64_t> written{0};
    std::atomic<double> sampleRate{48000.0};

    // Analysing side.
    PitchDetector detector;
    std::vector<float> history; // the last window, oldest first
    size_t filled = 0;
    uint64_t consumed = 0; // the stream position taken so far
    uint64_t sinceAnalysis = 0;
    // Onsets: the samples since the last, the energy of the current slice
    // and of the slices before, newest first.
    size_t sinceOnset = 0;
    double sliceEnergy = 0.0;
    size_t sliceFill = 0;
    std::array<double, 8> recentEnergy{};
    // Confirmation: the last estimate and how many analyses in a row agree.
    double candidate = 0.0;
    int agreeing = 0;
    int misses = 0;
    double rateInUse = 0.0;
    double referenceA = 440.0;
    Reading current;
};
