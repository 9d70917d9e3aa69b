// The tuner on synthetic plucked notes (two timbres: a weak fundamental under
// a strong second harmonic, as near the bridge, and a strong fundamental, as
// at the neck; slightly sharp upper partials, decay and noise) from E2
// to E6, in tune and 3 and 20 cents off: every reading within a cent of the
// truth, the first within 100 ms of the pluck, counted in samples fed.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "standalone/Tuner.h"

namespace
{

constexpr double pi = 3.14159265358979323846;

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
                const double error = r.cents - offset;
                worst = std::max(worst, std::fabs(error));
                EXPECT_LE(std::fabs(error), 1.0) << Tuner::noteName(note) << " " << offset << " cents, read "
                                                 << r.cents << " at sample " << heard;
            }
            ASSERT_GE(first, 0) << "no reading of " << Tuner::noteName(note) << " " << offset;
            slowest = std::max(slowest, 1000.0 * first / rate);
            EXPECT_LE(first, static_cast<long>(0.1 * rate)) << Tuner::noteName(note) << " " << offset;
            // Once it reads, it keeps reading the steady note.
            EXPECT_GE(valid, analysed - static_cast<int>(0.1 * rate / block) - 1) << Tuner::noteName(note);
        }
    std::printf(
        "%.0f Hz: %d notes, %d readings: largest error %.3f cents, first reading after %.1f ms at most\n",
        rate, notes, readings, worst, slowest);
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
