// The FFT against a direct DFT, and the zero-latency convolver against
// direct convolution: from the first sample, on every grid, through kernel
// changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "cabinet/ConvolutionKernel.h"
#include "cabinet/Convolver.h"
#include "cabinet/ConvolverLoops.h"
#include "cabinet/Fft.h"
#include "tests/cabinet/DirectConvolution.h"

namespace
{
using direct_convolution::convolve;
using direct_convolution::peak;

std::vector<double> noise(size_t n, uint32_t seed)
{
    std::vector<double> x(n);
    for (double& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
    }
    return x;
}

// The convolver's worst error against direct convolution, relative to the
// output's peak: its partitions' spectra are single precision (2.3e-7 at
// most on these tests' signals).
constexpr double relativeError = 1e-6;

// Each version of the convolver's inner loops this processor runs.
std::vector<const ConvolverLoops*> loopVersions()
{
    std::vector<const ConvolverLoops*> versions = {&ConvolverLoops::pairs()};
    if (ConvolverLoops::avx() != nullptr)
        versions.push_back(ConvolverLoops::avx());
    return versions;
}

} // namespace

TEST(Fft, AgreesWithADirectDftForwardAndBack)
{
    for (int n : {2, 4, 8, 64, 512})
    {
        // In float (noise() has 24 bits: exact), whose rounding on the way
        // gives errors up to 1.1e-8 n forward and 3.9e-7 back.
        const std::vector<double> x = noise(n, 1);
        const int half = n / 2;
        std::vector<float> re(half + 1), im(half + 1);
        for (int j = 0; j < half; ++j)
        {
            re[j] = x[2 * j];
            im[j] = x[2 * j + 1];
        }
        Fft fft(n);
        fft.forward(re.data(), im.data());
        for (int k = 0; k <= half; ++k)
        {
            long double sr = 0, si = 0;
            for (int j = 0; j < n; ++j)
            {
                const long double a = -2.0L * 3.14159265358979323846264338L * j * k / n;
                sr += x[j] * std::cos(a);
                si += x[j] * std::sin(a);
            }
            ASSERT_NEAR(re[k], static_cast<double>(sr), 5e-8 * n) << "n " << n << " bin " << k;
            ASSERT_NEAR(im[k], static_cast<double>(si), 5e-8 * n) << "n " << n << " bin " << k;
        }
        fft.inverse(re.data(), im.data());
        for (int j = 0; j < half; ++j)
        {
            ASSERT_NEAR(re[j] / n, x[2 * j], 2e-6) << "n " << n << " sample " << 2 * j;
            ASSERT_NEAR(im[j] / n, x[2 * j + 1], 2e-6) << "n " << n << " sample " << 2 * j + 1;
        }
    }
}

TEST(Fft, InPiecesGivesTheWholeTransformsBits)
{
    // The far grid runs the butterflies in pieces of any length; pieces that
    // end inside a pair of stages must still run every butterfly once. Each
    // version of the inner loops the processor runs, against whole
    // transforms in pairs.
    for (int n : {8, 128, 4096})
        for (const ConvolverLoops* loops : loopVersions())
        {
            const Fft whole(n, ConvolverLoops::pairs()), fft(n, *loops);
            const int half = n / 2;
            const std::vector<double> x = noise(n + 2, 5);
            std::vector<float> re(x.begin(), x.begin() + half + 1), im(x.begin() + half + 1, x.end());
            for (const double sign : {-1.0, 1.0})
            {
                std::vector<float> wholeRe = re, wholeIm = im;
                if (sign < 0.0)
                    whole.forward(wholeRe.data(), wholeIm.data());
                else
                    whole.inverse(wholeRe.data(), wholeIm.data());
                std::vector<float> r = re, i = im;
                if (sign > 0.0)
                    fft.merge(r.data(), i.data());
                fft.reorder(r.data(), i.data());
                for (int from = 0, piece = 1; from < fft.butterflies(); piece = piece % 37 + 3)
                {
                    const int to = std::min(fft.butterflies(), from + piece);
                    fft.butterfliesRange(r.data(), i.data(), sign, from, to);
                    from = to;
                }
                if (sign < 0.0)
                    fft.split(r.data(), i.data());
                const int values = sign < 0.0 ? half + 1 : half;
                for (int k = 0; k < values; ++k)
                {
                    ASSERT_EQ(r[k], wholeRe[k]) << "n " << n << " sign " << sign << " at " << k;
                    ASSERT_EQ(i[k], wholeIm[k]) << "n " << n << " sign " << sign << " at " << k;
                }
            }
        }
}

// Each version of the inner loops the processor runs (pairs; AVX where it
// has it) gives the bits of the scalar order it promises: a wider vector
// that regrouped the sums, or mishandled the bins left over, would make this
// machine's output differ from the other platforms'.
TEST(ConvolverLoops, EveryVersionGivesTheBitsOfTheScalarOrder)
{
    // noise() has 24 significant bits, whose products add up exactly in any
    // order in double: thirds of it use all 53 (and all 24 of a float).
    auto values = [](size_t n, uint32_t seed)
    {
        std::vector<double> v = noise(n, seed);
        for (double& x : v)
            x /= 3.0;
        return v;
    };
    auto floats = [&](size_t n, uint32_t seed)
    {
        const std::vector<double> v = values(n, seed);
        return std::vector<float>(v.begin(), v.end());
    };
    // Every head length a kernel uses, against inputs on any boundary.
    for (int count = 8; count <= ConvolutionKernel::largestBlock; count *= 2)
    {
        const std::vector<double> h = values(count, count), x = values(count + 1, count + 1);
        double s[4] = {};
        for (int j = 0; j < count; ++j)
            s[j % 4] += h[j] * x[j + 1];
        for (const ConvolverLoops* loops : loopVersions())
            ASSERT_EQ(loops->dot(h.data(), x.data() + 1, count), (s[0] + s[1]) + (s[2] + s[3]))
                << "count " << count;
    }
    // Odd and even bin counts, one to three partitions (a pass of two, and
    // one left over).
    for (int bins : {1, 2, 3, 6, 7, 9, 129, 257})
        for (int count = 1; count <= 3; ++count)
        {
            const int stride = (bins + 4) & ~3; // keeps every spectrum on 16 bytes
            const size_t size = static_cast<size_t>(count) * stride;
            const std::vector<float> xr = floats(size, 1), xi = floats(size, 2), hr = floats(size, 3),
                                     hi = floats(size, 4), start = floats(2 * bins, 5);
            // The signal's partition p lies p strides before the last one.
            const size_t last = size - stride;
            std::vector<float> er(start.begin(), start.begin() + bins), ei(start.begin() + bins, start.end());
            for (int b = 0; b < bins; ++b)
                for (int p = 0; p < count; p += 2)
                {
                    auto product = [&](int q, float& re, float& im)
                    {
                        const size_t x = last - q * stride + b, k = static_cast<size_t>(q) * stride + b;
                        re = xr[x] * hr[k] - xi[x] * hi[k];
                        im = xr[x] * hi[k] + xi[x] * hr[k];
                    };
                    float re, im;
                    product(p, re, im);
                    er[b] = er[b] + re;
                    ei[b] = ei[b] + im;
                    if (p + 1 < count)
                    {
                        product(p + 1, re, im);
                        er[b] = er[b] + re;
                        ei[b] = ei[b] + im;
                    }
                }
            for (const ConvolverLoops* loops : loopVersions())
            {
                std::vector<float> ar(start.begin(), start.begin() + bins), ai(start.begin() + bins, start.end());
                loops->multiplyAdd(ar.data(), ai.data(), xr.data() + last, xi.data() + last, stride,
                                   hr.data(), hi.data(), stride, count, bins);
                for (int b = 0; b < bins; ++b)
                {
                    ASSERT_EQ(ar[b], er[b]) << "bins " << bins << " count " << count << " bin " << b;
                    ASSERT_EQ(ai[b], ei[b]) << "bins " << bins << " count " << count << " bin " << b;
                }
            }
        }
}

TEST(Convolver, EqualsDirectConvolutionFromTheFirstSample)
{
    // Lengths shorter than a block, an exact number of blocks, and ragged.
    for (int length : {5, 64, 300, 1031})
    {
        const std::vector<double> h = noise(length, 7 + length);
        const std::vector<double> x = noise(3000, 3);
        const std::vector<double> expected = convolve(x, h);
        for (int block : {8, 32, ConvolutionKernel::blockFor(length)})
        {
            ConvolutionKernel kernel(h.data(), length, block);
            Convolver conv(256, 200);
            conv.setKernel(&kernel);
            for (size_t n = 0; n < x.size(); ++n)
                ASSERT_NEAR(conv.process(x[n]), expected[n], relativeError * peak(expected))
                    << "length " << length << " block " << block << " sample " << n;
        }
    }
    // Far partitions, their work spread over the far block: a ragged tail,
    // and far blocks of 8 and 16 partition blocks.
    const std::vector<double> h = noise(2999, 9);
    const std::vector<double> x = noise(3000, 3);
    const std::vector<double> expected = convolve(x, h);
    for (int block : {8, 32})
        for (int far : {64, 512})
        {
            ConvolutionKernel kernel(h.data(), 2999, block, far);
            Convolver conv(256, 200, far, 60);
            conv.setKernel(&kernel);
            for (size_t n = 0; n < x.size(); ++n)
                ASSERT_NEAR(conv.process(x[n]), expected[n], relativeError * peak(expected))
                    << "block " << block << " far " << far << " sample " << n;
        }
}

TEST(Convolver, ANewKernelHearsThePastAndFadesFromTheOld)
{
    const std::vector<double> a = noise(500, 11), b = noise(700, 12);
    ConvolutionKernel ka(a.data(), 500, 32), kb(b.data(), 700, 32);
    const std::vector<double> x = noise(4000, 5);
    const std::vector<double> ya = convolve(x, a), yb = convolve(x, b);
    const double tolerance = relativeError * std::max(peak(ya), peak(yb));

    // Off (the input) to a, a to b, b to Off, each fade starting mid-block;
    // between fades each output must be exact, during a fade between its ends.
    Convolver conv(256, 200);
    const int fade = 301;
    struct Step
    {
        int at;
        const ConvolutionKernel* to;
    } steps[] = {{517, &ka}, {1500, &kb}, {2777, nullptr}};
    const std::vector<double>* now = &x;
    const std::vector<double>* from = &x;
    int fadeStart = -fade;
    int s = 0;
    for (int n = 0; n < 4000; ++n)
    {
        if (s < 3 && n == steps[s].at)
        {
            from = now;
            now = steps[s].to == &ka ? &ya : (steps[s].to == &kb ? &yb : &x);
            conv.fadeTo(steps[s].to, fade);
            fadeStart = n;
            ++s;
        }
        const double y = conv.process(x[n]);
        if (n >= fadeStart + fade)
            ASSERT_NEAR(y, (*now)[n], tolerance) << "sample " << n;
        else
        {
            const double lo = std::min((*from)[n], (*now)[n]) - tolerance;
            const double hi = std::max((*from)[n], (*now)[n]) + tolerance;
            ASSERT_TRUE(y >= lo && y <= hi) << "sample " << n;
        }
    }
    EXPECT_FALSE(conv.isFading());
}

// A kernel with far partitions comes in without rebuilding the past: its
// fade waits, at most two far blocks, for its far share; before the fade the
// old kernel plays exactly, after it the new one.
TEST(Convolver, AFadeToFarPartitionsStartsOnceTheirShareIsReady)
{
    const int far = 256;
    const std::vector<double> a = noise(2500, 31), b = noise(3000, 32);
    ConvolutionKernel ka(a.data(), 2500, 32, far), kb(b.data(), 3000, 32, far);
    const std::vector<double> x = noise(9000, 33);
    const std::vector<double> ya = convolve(x, a), yb = convolve(x, b);
    const double tolerance = relativeError * std::max(peak(ya), peak(yb));
    const int fade = 301;
    // Off to a, a to b, b to Off, each requested mid-block.
    const struct
    {
        int at;
        const ConvolutionKernel* to;
        const std::vector<double>* from;
        const std::vector<double>* now;
    } steps[] = {{517, &ka, &x, &ya}, {3100, &kb, &ya, &yb}, {6001, nullptr, &yb, &x}};
    // With the far spectra kept all along, and with them made again from the
    // history when a kernel needs them (a few past blocks per far block).
    for (bool kept : {true, false})
    {
        Convolver conv(256, 200, far, 20);
        conv.keepFar(kept);
        const int wait = kept ? 2 * far : (2 + ka.farPartitions() / (1 + Convolver::catchUpRate)) * far;
        int s = 0;
        int started = -1; // first sample that differs from the old sound
        for (int n = 0; n < 9000; ++n)
        {
            if (s < 3 && n == steps[s].at)
            {
                conv.fadeTo(steps[s].to, fade);
                started = -1;
                ++s;
            }
            const double y = conv.process(x[n]);
            if (s == 0)
            {
                ASSERT_EQ(y, x[n]);
                continue;
            }
            const auto& st = steps[s - 1];
            if (started < 0 && std::fabs(y - (*st.from)[n]) > tolerance)
                started = n;
            if (started < 0)
            {
                ASSERT_LE(n, st.at + wait) << "step " << s << (kept ? " kept" : "");
            }
            else if (n >= started + fade)
            {
                ASSERT_NEAR(y, (*st.now)[n], tolerance) << "sample " << n;
            }
            else
            {
                const double lo = std::min((*st.from)[n], (*st.now)[n]) - tolerance;
                const double hi = std::max((*st.from)[n], (*st.now)[n]) + tolerance;
                ASSERT_TRUE(y >= lo && y <= hi) << "sample " << n;
            }
            if (n == st.at + wait + fade)
            {
                EXPECT_FALSE(conv.isFading()) << "step " << s;
            }
        }
    }
    // Silence long enough: exactly silent, as the count of silent inputs says.
    Convolver conv(256, 200, far, 20);
    conv.setKernel(&kb);
    for (double v : noise(1000, 34))
        conv.process(v);
    for (int n = 0; n < 3000 + 3 * far; ++n)
        conv.process(0.0);
    EXPECT_EQ(conv.silentInputs(), 3000u + 3 * far);
    for (int n = 0; n < 3 * far; ++n)
        ASSERT_EQ(conv.process(0.0), 0.0);
}

// Regression guard: a fade from many far partitions to fewer could end
// while the far job was part-way through the old kernel's products, and the
// job then never finished (the audio thread hung). Fades of every length
// end at every point of a far block; afterwards the new kernel is exact.
TEST(Convolver, AFadeEndingAnywhereInTheFarJobLeavesItWhole)
{
    const int far = 128;
    const std::vector<double> a = noise(3000, 41), b = noise(700, 42);
    ConvolutionKernel ka(a.data(), 3000, 32, far), kb(b.data(), 700, 32, far);
    ASSERT_GT(ka.farPartitions(), 2 * kb.farPartitions());
    ASSERT_GT(kb.farPartitions(), 0);
    const std::vector<double> x = noise(4600, 43);
    const std::vector<double> yb = convolve(x, b);
    for (int fade = 1; fade <= 2 * far; fade += 5)
    {
        Convolver conv(128, 100, far, 30);
        conv.setKernel(&ka);
        for (int n = 0; n < 4600; ++n)
        {
            if (n == 3500)
                conv.fadeTo(&kb, fade);
            const double y = conv.process(x[n]);
            if (n >= 3500 + 3 * far + fade)
            {
                ASSERT_NEAR(y, yb[n], relativeError * peak(yb)) << "fade " << fade << ", sample " << n;
            }
        }
    }
}

// Regression guard: a NaN or an infinity from the amplifier would stay in the
// spectra of past blocks for the whole response. It is heard as silence.
TEST(Convolver, ANonFiniteInputIsHeardAsSilence)
{
    const std::vector<double> h = noise(300, 21);
    std::vector<double> x = noise(1500, 22);
    x[100] = std::numeric_limits<double>::quiet_NaN();
    x[700] = -std::numeric_limits<double>::infinity();
    std::vector<double> cleaned = x;
    cleaned[100] = cleaned[700] = 0.0;
    const std::vector<double> expected = convolve(cleaned, h);
    ConvolutionKernel kernel(h.data(), 300, 32);
    Convolver conv(256, 200);
    conv.setKernel(&kernel);
    for (size_t n = 0; n < x.size(); ++n)
        ASSERT_NEAR(conv.process(x[n]), expected[n], relativeError * peak(expected)) << n;
}

// A huge finite input (beyond float's range) must not become an infinity in
// the single-precision spectra: the output stays finite, and once the input
// has left the response's reach it is exact again.
TEST(Convolver, AHugeInputStaysFiniteAndLeavesNoTrace)
{
    const std::vector<double> h = noise(300, 23);
    std::vector<double> x = noise(2000, 24);
    x[100] = 1e300;
    x[400] = -1e39;
    std::vector<double> cleaned = x;
    cleaned[100] = cleaned[400] = 0.0;
    const std::vector<double> expected = convolve(cleaned, h);
    ConvolutionKernel kernel(h.data(), 300, 32);
    Convolver conv(256, 200);
    conv.setKernel(&kernel);
    for (size_t n = 0; n < x.size(); ++n)
    {
        const double y = conv.process(x[n]);
        ASSERT_TRUE(std::isfinite(y)) << n;
        if (n >= 400 + 300 + 2 * 32)
        {
            ASSERT_NEAR(y, expected[n], relativeError * peak(expected)) << n;
        }
    }
}
