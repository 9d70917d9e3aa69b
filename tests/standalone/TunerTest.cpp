// The tuner on synthetic plucked notes from E2 to E6, in and out of tune,
// with noise 45 dB under: additive ones (a weak fundamental under a strong
// second harmonic, or a strong fundamental; slightly sharp upper partials)
// and Karplus-Strong strings with a noise-burst attack, picked from the
// bridge to the middle, fed as the standalone feeds the tuner. Every reading
// names the right note; the first comes within 60 ms of the pluck, and from
// 100 ms on readings lie within a cent (two in noise) of the truth.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "standalone/tuner/Tuner.h"

namespace
{

constexpr double pi = 3.14159265358979323846;
// The first reading comes within firstSeconds of the pluck and is within
// earlyCents; from settledSeconds on, readings are within a cent or two.
constexpr double firstSeconds = 0.06, settledSeconds = 0.1, earlyCents = 5.0;

// A string's note: partials k f sqrt(1 + B k^2), each decaying, the higher
// faster; a 2 ms attack; then Gaussian noise of the given RMS over it all.
// Bright: the second partial above the first; else the first leads.
std::vector<float> pluck(double f, double seconds, double rate, double noise, unsigned seed, bool bright)
{
    std::vector<float> out(static_cast<size_t>(seconds * rate));
    const double inharmonicity = 5e-5;
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, noise);
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = static_cast<double>(i) / rate;
        double s = 0.0;
        for (int k = 1; k <= 10; ++k)
        {
            const double fk = k * f * std::sqrt(1.0 + inharmonicity * k * k);
            if (fk > 0.45 * rate)
                break;
            const double amplitude = bright ? (k == 1 ? 0.3 : k == 2 ? 0.5 : 0.4 / k) : 0.6 / (k * k);
            s += amplitude * std::exp(-t * (0.7 + 0.4 * k)) * std::sin(2.0 * pi * fk * t + 0.7 * k);
        }
        out[i] = static_cast<float>(s * std::min(1.0, t / 0.002) + gauss(random));
    }
    return out;
}

// A Karplus-Strong string (Jaffe and Smith, "Extensions of the Karplus-Strong
// plucked-string algorithm", CMJ 1983): a delay line of N samples, a
// first-order allpass for the fraction of a sample and the two-point average
// with a loss g, filled with a burst of white noise that the pick position
// combs. A burst of unpitched noise (the pick's scrape) lies over the first
// 4 ms. The peak is scaled to 0.5.
struct StringPluck
{
    std::vector<float> samples;
    double frequency = 0.0; // the loop's fundamental, from its pole
};

StringPluck karplusStrong(double f, double pick, double seconds, double rate, unsigned seed)
{
    // Loop delay D = N + 1/2 (the average) + delta (the allpass near 0 Hz).
    const double loopDelay = rate / f;
    const int n = static_cast<int>(std::floor(loopDelay - 0.6));
    const double delta = loopDelay - 0.5 - n;
    const double c = (1.0 - delta) / (1.0 + delta);
    const double g = std::pow(10.0, -3.0 / (f * 3.0)); // -60 dB in about 3 s

    // The fundamental is the angle of the loop's pole near f, where
    // 1 = G(z) = g z^-N (c + z^-1) / (1 + c z^-1) (1 + z^-1) / 2; Newton's
    // method on 1 - G, with G'/G = -N/z - z^-2 (A'/A + L'/L) in w = z^-1.
    std::complex<double> z = std::polar(1.0, 2.0 * pi * f / rate);
    for (int i = 0; i < 50; ++i)
    {
        const std::complex<double> w = 1.0 / z;
        const std::complex<double> a = (c + w) / (1.0 + c * w), l = 0.5 * (1.0 + w);
        const std::complex<double> gz = g * std::pow(w, n) * a * l;
        const std::complex<double> slope =
            gz * (-static_cast<double>(n) / z -
                  w * w * ((1.0 - c * c) / ((1.0 + c * w) * (1.0 + c * w)) / a + 0.5 / l));
        z -= (1.0 - gz) / (-slope);
    }
    StringPluck out;
    out.frequency = std::arg(z) * rate / (2.0 * pi);

    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> burst(static_cast<size_t>(n));
    for (double& b : burst)
        b = uniform(random);
    const int comb = std::max(1, static_cast<int>(std::lround(pick * loopDelay)));
    std::vector<double> excitation(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        excitation[static_cast<size_t>(i)] =
            burst[static_cast<size_t>(i)] - (i >= comb ? burst[static_cast<size_t>(i - comb)] : 0.0);

    const size_t length = static_cast<size_t>(seconds * rate);
    const size_t scrape = static_cast<size_t>(0.004 * rate);
    std::vector<double> y(length), line(static_cast<size_t>(n), 0.0);
    double allpassIn = 0.0, allpassOut = 0.0, previous = 0.0, peak = 0.0;
    for (size_t i = 0; i < length; ++i)
    {
        double& delayed = line[i % static_cast<size_t>(n)];
        const double v = c * delayed + allpassIn - c * allpassOut;
        allpassIn = delayed;
        allpassOut = v;
        const double s = g * 0.5 * (v + previous) + (i < static_cast<size_t>(n) ? excitation[i] : 0.0);
        previous = v;
        delayed = s;
        y[i] = s + (i < scrape ? 0.7 * uniform(random) * (1.0 - static_cast<double>(i) / scrape) : 0.0);
        peak = std::max(peak, std::fabs(y[i]));
    }
    out.samples.resize(length);
    for (size_t i = 0; i < length; ++i)
        out.samples[i] = static_cast<float>(0.5 * y[i] / peak);
    return out;
}

// Plucks notes first, first + step, ... last at rate, each in tune and 3 and
// 20 cents off, and checks every reading of each.
void readPlucks(double rate, int first, int last, int step)
{
    const int block = 256;
    const double noise = 0.002; // about -54 dBFS RMS, 45 dB under the note
    int notes = 0, readings = 0;
    double worst = 0.0, slowest = 0.0;
    for (int note = first; note <= last; note += step)
        for (double offset : {0.0, 3.0, -3.0, 20.0, -20.0})
        {
            const double f = 440.0 * std::pow(2.0, (note - 69 + offset / 100.0) / 12.0);
            Tuner tuner;
            tuner.setSampleRate(rate);
            // 50 ms of noise alone, then the note for 0.4 s.
            const size_t onset = static_cast<size_t>(0.05 * rate);
            std::vector<float> signal(onset);
            std::mt19937 random(7);
            std::normal_distribution<double> gauss(0.0, noise);
            for (float& s : signal)
                s = static_cast<float>(gauss(random));
            const std::vector<float> played =
                pluck(f, 0.4, rate, noise, static_cast<unsigned>(note * 100 + offset + 50), ++notes % 2 == 0);
            signal.insert(signal.end(), played.begin(), played.end());

            long first = -1;
            int valid = 0, analysed = 0;
            for (size_t at = 0; at + block <= signal.size(); at += block)
            {
                tuner.push(&signal[at], block);
                tuner.update();
                const Tuner::Reading r = tuner.reading();
                const size_t heard = at + block;
                if (heard <= onset)
                {
                    EXPECT_FALSE(r.valid) << "a reading of noise alone, note " << note;
                    continue;
                }
                ++analysed;
                if (!r.valid)
                    continue;
                if (first < 0)
                    first = static_cast<long>(heard - onset);
                ++valid;
                ++readings;
                ASSERT_EQ(r.note, note) << Tuner::noteName(note) << offset << " cents";
                const double error = std::fabs(r.cents - offset);
                const bool settled = heard - onset >= static_cast<size_t>(settledSeconds * rate);
                if (settled)
                    worst = std::max(worst, error);
                EXPECT_LE(error, settled ? 1.0 : earlyCents)
                    << Tuner::noteName(note) << " " << offset << " cents, read " << r.cents << " at sample "
                    << heard;
            }
            ASSERT_GE(first, 0) << "no reading of " << Tuner::noteName(note) << " " << offset;
            slowest = std::max(slowest, 1000.0 * first / rate);
            EXPECT_LE(first, static_cast<long>(firstSeconds * rate))
                << Tuner::noteName(note) << " " << offset;
            // Once it reads, it keeps reading the steady note.
            EXPECT_GE(valid, analysed - static_cast<int>(0.1 * rate / block) - 1) << Tuner::noteName(note);
        }
    std::printf("%.0f Hz: %d notes, %d readings: largest error %.3f cents from 100 ms, first reading after "
                "%.1f ms at most\n",
                rate, notes, readings, worst, slowest);
}

// The standalone's way of feeding the tuner: the audio thread pushes periods
// of `block` frames; the window's idle loop, every 10 ms, updates the tuner
// and shows its reading. Calls shown(reading, frames pushed) at each idle.
template <typename Shown>
void feedAsTheStandalone(Tuner& tuner, const std::vector<float>& signal, double rate, int block, Shown shown)
{
    const size_t idle = static_cast<size_t>(0.01 * rate);
    size_t nextIdle = idle;
    for (size_t at = 0; at + static_cast<size_t>(block) <= signal.size(); at += static_cast<size_t>(block))
    {
        tuner.push(&signal[at], static_cast<uint32_t>(block));
        if (at + static_cast<size_t>(block) < nextIdle)
            continue;
        nextIdle += idle * ((at + static_cast<size_t>(block) - nextIdle) / idle + 1);
        tuner.update();
        shown(tuner.reading(), at + static_cast<size_t>(block));
    }
}

// Plucks each note in turn on one tuner, fed as the standalone feeds it: a
// Karplus-Strong string detuned by a random amount within 25 cents, at each
// pick position, held for 0.25 s (the tuner's whole window), muted, then
// 60 ms of quiet before the next. noiseDb > 0 adds white noise that far
// under the pluck's first 100 ms. From the pluck on, every reading names its
// note; the first comes within 60 ms; from 100 ms on, readings lie within
// `tolerance` cents.
void playStrings(double rate, int block, double noiseDb, double tolerance, const std::vector<int>& notes,
                 const std::vector<double>& picks)
{
    struct Pluck
    {
        int note;
        double cents; // of the true frequency from the note
        size_t onset, stopped;
    };
    std::vector<Pluck> plucks;
    std::vector<float> signal;
    std::mt19937 random(static_cast<unsigned>(rate) + static_cast<unsigned>(noiseDb));
    std::uniform_real_distribution<double> detune(-25.0, 25.0);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const size_t gap = static_cast<size_t>(0.06 * rate), fade = static_cast<size_t>(0.005 * rate);
    for (int note : notes)
        for (double pick : picks)
        {
            const double f = 440.0 * std::pow(2.0, (note - 69 + detune(random) / 100.0) / 12.0);
            StringPluck s = karplusStrong(f, pick, 0.25, rate, static_cast<unsigned>(random()));
            for (size_t i = 0; i < fade; ++i)
                s.samples[s.samples.size() - 1 - i] *= static_cast<float>(i) / fade;
            double power = 0.0;
            const size_t first = static_cast<size_t>(0.1 * rate);
            for (size_t i = 0; i < first; ++i)
                power += static_cast<double>(s.samples[i]) * s.samples[i];
            const double noise =
                noiseDb > 0.0 ? std::sqrt(power / first) * std::pow(10.0, -noiseDb / 20.0) : 0.0;
            const size_t onset = signal.size() + gap;
            signal.resize(onset + s.samples.size());
            for (size_t i = onset - gap; i < signal.size(); ++i)
                signal[i] =
                    (i >= onset ? s.samples[i - onset] : 0.0f) + static_cast<float>(noise * gauss(random));
            // The note counts as sounding until it is muted, or until it
            // fades under -54 dBFS over 50 ms, near the tuner's silence.
            size_t sounding = s.samples.size() - fade;
            const size_t span = static_cast<size_t>(0.05 * rate);
            double tail = 0.0;
            for (size_t i = 0; i < sounding; ++i)
            {
                tail += static_cast<double>(s.samples[i]) * s.samples[i];
                if (i >= span)
                    tail -= static_cast<double>(s.samples[i - span]) * s.samples[i - span];
                if (i >= span && tail < span * 4e-6)
                    sounding = i;
            }
            plucks.push_back({note,
                              1200.0 * std::log2(s.frequency / (440.0 * std::pow(2.0, (note - 69) / 12.0))),
                              onset, onset + sounding});
        }

    struct Figures
    {
        double firstMs = 0.0, worst = 0.0, worstEarly = 0.0;
    };
    std::vector<Figures> perNote(128);
    std::vector<long> firstSeen(plucks.size(), -1);
    Tuner tuner;
    tuner.setSampleRate(rate);
    size_t current = 0;
    feedAsTheStandalone(tuner, signal, rate, block,
                        [&](const Tuner::Reading& r, size_t heard)
                        {
                            while (current + 1 < plucks.size() && heard >= plucks[current + 1].onset)
                                ++current;
                            const Pluck& p = plucks[current];
                            if (heard < p.onset || heard > p.stopped)
                                return; // before the first pluck, or a note that stops
                            const std::string name = Tuner::noteName(p.note);
                            const double ms = 1000.0 * static_cast<double>(heard - p.onset) / rate;
                            long& first = firstSeen[current];
                            if (!r.valid)
                            {
                                EXPECT_LT(first, 0) << name << ": the reading went away at " << ms << " ms";
                                return;
                            }
                            if (first < 0)
                                first = static_cast<long>(heard - p.onset);
                            EXPECT_EQ(Tuner::noteName(r.note), name)
                                << "at " << ms << " ms, " << r.cents << " cents";
                            const double error = std::fabs(r.cents - p.cents);
                            const bool settled = ms >= 1000.0 * settledSeconds;
                            Figures& figures = perNote[static_cast<size_t>(p.note)];
                            (settled ? figures.worst : figures.worstEarly) =
                                std::max(settled ? figures.worst : figures.worstEarly, error);
                            EXPECT_LE(error, settled ? tolerance : earlyCents)
                                << name << " at " << ms << " ms: read " << r.cents << ", true " << p.cents;
                        });
    for (size_t i = 0; i < plucks.size(); ++i)
    {
        const std::string name = Tuner::noteName(plucks[i].note);
        ASSERT_GE(firstSeen[i], 0) << name << " was never read";
        const double ms = 1000.0 * static_cast<double>(firstSeen[i]) / rate;
        EXPECT_LE(ms, 1000.0 * firstSeconds) << name << " with the pick at " << picks[i % picks.size()];
        Figures& figures = perNote[static_cast<size_t>(plucks[i].note)];
        figures.firstMs = std::max(figures.firstMs, ms);
    }
    std::printf("%.0f Hz, %d-frame periods, %s:\n", rate, block,
                noiseDb > 0.0 ? ("noise " + std::to_string(static_cast<int>(noiseDb)) + " dB under").c_str()
                              : "clean");
    for (int note : notes)
    {
        const Figures& f = perNote[static_cast<size_t>(note)];
        std::printf("  %-3s first reading after %4.1f ms; worst error %.2f cents from 100 ms, %.2f before\n",
                    Tuner::noteName(note).c_str(), f.firstMs, f.worst, f.worstEarly);
    }
}

TEST(Tuner, ReadsStringPlucksFromTheFirstReading)
{
    const std::vector<int> strings = {40, 45, 50, 55, 59,
                                      64, 69, 76, 83, 88}; // E2 A2 D3 G3 B3 E4, A4 E5 B5 E6
    // Picked at the bridge (the brightest, with the weakest fundamental),
    // between and in the middle (no even harmonics).
    playStrings(48000.0, 256, 0.0, 1.0, strings, {0.04, 0.12, 0.5});
    playStrings(44100.0, 128, 0.0, 1.0, strings, {0.04, 0.23});
    playStrings(48000.0, 64, 45.0, 2.0, strings, {0.04});
}

TEST(Tuner, ReadsEveryPluckedNoteFromE2ToE6WithinACentAndWithin100ms)
{
    readPlucks(48000.0, 40, 88, 3); // E2, G2, A#2, ... E6
}

TEST(Tuner, ReadsTheEsAt44100And96000Hz)
{
    readPlucks(44100.0, 40, 88, 12);
    readPlucks(96000.0, 40, 88, 12);
}

TEST(Tuner, NamesNotesOnTheReferenceA)
{
    EXPECT_EQ(Tuner::noteName(40), "E2");
    EXPECT_EQ(Tuner::noteName(70), "A#4");
    EXPECT_EQ(Tuner::noteName(88), "E6");
    Tuner::Reading r = Tuner::readingOf(432.0, 432.0);
    EXPECT_EQ(r.note, 69);
    EXPECT_NEAR(r.cents, 0.0, 1e-9);
    r = Tuner::readingOf(440.0, 432.0); // +31.77 cents
    EXPECT_EQ(r.note, 69);
    EXPECT_NEAR(r.cents, 1200.0 * std::log2(440.0 / 432.0), 1e-9);
    r = Tuner::readingOf(82.0, 440.0); // E2 is 82.41 Hz: -8.6 cents
    EXPECT_EQ(r.note, 40);
    EXPECT_NEAR(r.cents, 1200.0 * std::log2(82.0 / 82.406889), 1e-3);
    Tuner tuner;
    tuner.setReference(460.0);
    EXPECT_EQ(tuner.reference(), 450.0);
    tuner.setReference(420.0);
    EXPECT_EQ(tuner.reference(), 430.0);
}

} // namespace
