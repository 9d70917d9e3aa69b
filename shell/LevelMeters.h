// Peak meters of the effect's input and output, and the player's level
// check. The audio thread keeps the largest magnitude of each side since the
// reader last took them (MeterFeed: atomics, a compare per block); the one
// reader of an effect (its panel link, or the standalone's session) lets the
// shown levels fall, holds the clip lamp and remembers the last seconds'
// peaks at its own idle rate (MeterReading), so the audio path does nothing
// more.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

struct MeterPeaks
{
    float input = 0.0f;   // largest |sample| of the input, full scale 1
    float output = 0.0f;  // of the output
    bool clipped = false; // an input sample at or above full scale

    // The larger peaks of both and a clip of either: the peaks of two spans
    // read as one. A NaN peak of other is passed over.
    MeterPeaks with(const MeterPeaks& other) const
    {
        return {other.input > input ? other.input : input, other.output > output ? other.output : output,
                clipped || other.clipped};
    }
};

// The peaks for output ports that a host reads at its own rate, seeing only
// the last block's values: the largest peaks and any clip of the window in
// progress and the one before, so that each block's stay readable for one
// to two windows of a tenth of a second.
class MeterHold
{
  public:
    void setRate(double rate) { window = std::max(1u, static_cast<uint32_t>(rate / 10.0)); }

    void add(const MeterPeaks& p, uint32_t frames)
    {
        current = current.with(p);
        elapsed += frames;
        if (elapsed >= window)
        {
            previous = current;
            current = MeterPeaks{};
            elapsed = 0;
        }
    }

    MeterPeaks held() const { return previous.with(current); }

  private:
    uint32_t window = 4800;
    uint32_t elapsed = 0;
    MeterPeaks current, previous;
};

class MeterFeed
{
  public:
    // Audio thread, once per block: the block's peaks. A NaN peak is ignored.
    void publish(float inputPeak, float outputPeak) noexcept
    {
        raise(input, inputPeak);
        raise(output, outputPeak);
        if (inputPeak >= 1.0f)
            clip.store(true, std::memory_order_relaxed);
    }
    // The reader: the peaks since its last take, which start again from 0.
    MeterPeaks take() noexcept
    {
        MeterPeaks p;
        p.input = input.exchange(0.0f, std::memory_order_relaxed);
        p.output = output.exchange(0.0f, std::memory_order_relaxed);
        p.clipped = clip.exchange(false, std::memory_order_relaxed);
        return p;
    }

  private:
    static void raise(std::atomic<float>& peak, float v) noexcept
    {
        float old = peak.load(std::memory_order_relaxed);
        while (v > old && !peak.compare_exchange_weak(old, v, std::memory_order_relaxed))
        {
        }
    }

    std::atomic<float> input{0.0f};
    std::atomic<float> output{0.0f};
    std::atomic<bool> clip{false};
};

// What the panel and the standalone's bar show. The defaults are what
// nothing heard shows: the meters at their floor, the lamp dark, no volts.
struct ShownMeters
{
    static constexpr float floorDb = -60.0f; // the meters' bottom; silence shows there
    float inputDb = floorDb;                 // dBFS
    float outputDb = floorDb;
    bool clipLit = false;
    // With the input calibrated, the input peak in volts at the first grid
    // and the largest peak of the last few seconds in volts at the input (the
    // player's level check); 0 without calibration.
    float gridVolts = 0.0f;
    float recentVolts = 0.0f;
};

class MeterReading
{
  public:
    static constexpr double fallDbPerSecond = 24.0;
    static constexpr double clipHoldSeconds = 2.0;
    // The level check's memory: the largest input peak of the last
    // bucketCount buckets of bucketSeconds.
    static constexpr double bucketSeconds = 0.5;
    static constexpr int bucketCount = 8;

    // Takes peaks from the feed `seconds` after the last update.
    void update(const MeterPeaks& p, double seconds) noexcept
    {
        const double dt = seconds > 0.0 ? seconds : 0.0;
        const double fall = std::pow(10.0, -fallDbPerSecond * dt / 20.0);
        input = std::fmax(static_cast<double>(p.input), input * fall);
        output = std::fmax(static_cast<double>(p.output), output * fall);
        clipAge = p.clipped ? 0.0 : clipAge + dt;
        bucketAge += dt;
        while (bucketAge >= bucketSeconds)
        {
            bucketAge -= bucketSeconds;
            newest = (newest + 1) % bucketCount;
            buckets[newest] = 0.0;
        }
        buckets[newest] = std::fmax(buckets[newest], static_cast<double>(p.input));
    }

    // The shown values; inputScale is the volts of a full-scale sample at
    // the input (0: not calibrated), gridGain Input Level's gain after it.
    ShownMeters shown(double inputScale, double gridGain) const noexcept
    {
        ShownMeters s;
        s.inputDb = toDb(input);
        s.outputDb = toDb(output);
        s.clipLit = clipAge < clipHoldSeconds;
        if (inputScale > 0.0)
        {
            double recent = 0.0;
            for (double b : buckets)
                recent = std::fmax(recent, b);
            s.gridVolts = static_cast<float>(input * inputScale * gridGain);
            s.recentVolts = static_cast<float>(recent * inputScale);
        }
        return s;
    }

    // The player put the lamp out.
    void clearClip() noexcept { clipAge = clipHoldSeconds; }

  private:
    static float toDb(double peak) noexcept
    {
        const double db = peak > 0.0 ? 20.0 * std::log10(peak) : -HUGE_VAL;
        return db > ShownMeters::floorDb ? static_cast<float>(db) : ShownMeters::floorDb;
    }

    double input = 0.0;
    double output = 0.0;
    double clipAge = clipHoldSeconds; // dark until a clip
    double buckets[bucketCount] = {};
    int newest = 0;
    double bucketAge = 0.0;
};
