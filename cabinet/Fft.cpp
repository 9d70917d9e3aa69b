#include "cabinet/Fft.h"

#include <algorithm>
#include <utility>

#include "cabinet/CabinetMath.h"

using float_lanes::Four;
using float_lanes::load;
using float_lanes::store;

namespace
{

// {v[3], v[2], v[1], v[0]}.
inline Four turned(Four v) noexcept
{
    return __builtin_shufflevector(v, v, 3, 2, 1, 0);
}

// Butterflies k < count of one group: a[k] and b[k] become a[k] + w[k] b[k]
// and a[k] - w[k] b[k]. The halves never overlap, and each butterfly rounds
// the same operations whatever the loop's width, so the compiler may run
// several at once without changing a bit.
inline void groupRange(float* __restrict aRe, float* __restrict aIm, float* __restrict bRe,
                       float* __restrict bIm, const float* __restrict wRe, const float* __restrict wIm,
                       int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        const float tr = bRe[k] * wRe[k] - bIm[k] * wIm[k];
        const float ti = bRe[k] * wIm[k] + bIm[k] * wRe[k];
        bRe[k] = aRe[k] - tr;
        bIm[k] = aIm[k] - ti;
        aRe[k] += tr;
        aIm[k] += ti;
    }
}

// One butterfly: a and b become a + w b and a - w b.
inline void butterfly(float* re, float* im, int a, int b, float wr, float wi) noexcept
{
    const float tr = re[b] * wr - im[b] * wi;
    const float ti = re[b] * wi + im[b] * wr;
    re[b] = re[a] - tr;
    im[b] = im[a] - ti;
    re[a] += tr;
    im[a] += ti;
}

// The first stage, whose one twiddle is w: pairs (2g, 2g + 1).
inline void firstStage(float* __restrict re, float* __restrict im, float wr, float wi, int from,
                       int to) noexcept
{
    for (int g = from; g < to; ++g)
    {
        const float tr = re[2 * g + 1] * wr - im[2 * g + 1] * wi;
        const float ti = re[2 * g + 1] * wi + im[2 * g + 1] * wr;
        re[2 * g + 1] = re[2 * g] - tr;
        im[2 * g + 1] = im[2 * g] - ti;
        re[2 * g] += tr;
        im[2 * g] += ti;
    }
}

} // namespace

Fft::Fft(int size, const ConvolverLoops& inner) : n(size), half(size / 2), loops(&inner)
{
    std::vector<double> cosTable(half), sinTable(half);
    for (int k = 0; k < half; ++k)
    {
        const double phase = 2.0 * CabinetMath::pi * static_cast<double>(k) / static_cast<double>(n);
        cosTable[k] = CabinetMath::cosine(phase);
        sinTable[k] = CabinetMath::sine(phase);
    }
    // Every table rounds the double values to float once.
    splitCos.assign(cosTable.begin(), cosTable.begin() + half / 2 + 1);
    splitSin.assign(sinTable.begin(), sinTable.begin() + half / 2 + 1);
    stages = 0;
    while ((1 << stages) < half)
        ++stages;
    for (int i = 0; i < half; ++i)
    {
        int r = 0;
        for (int b = 0; b < stages; ++b)
            r |= ((i >> b) & 1) << (stages - 1 - b);
        if (r > i)
        {
            swapFrom.push_back(i);
            swapTo.push_back(r);
        }
    }
    // Span s: w = e^(-+2 pi i k/(2 s)) = table[k * n/(2 s)].
    twiddleRe.assign(std::max(1, half), 0.0f);
    twiddleImForward.assign(twiddleRe.size(), 0.0f);
    twiddleImInverse.assign(twiddleRe.size(), 0.0f);
    for (int span = 1; span < half; span *= 2)
    {
        const int stride = n / (2 * span);
        for (int k = 0; k < span; ++k)
        {
            twiddleRe[span - 1 + k] = static_cast<float>(cosTable[k * stride]);
            twiddleImForward[span - 1 + k] = static_cast<float>(-sinTable[k * stride]);
            twiddleImInverse[span - 1 + k] = static_cast<float>(sinTable[k * stride]);
        }
    }
}

void Fft::forward(float* re, float* im) const noexcept
{
    reorder(re, im);
    butterfliesRange(re, im, -1.0, 0, butterflies());
    split(re, im);
}

void Fft::inverse(float* re, float* im) const noexcept
{
    merge(re, im);
    reorder(re, im);
    butterfliesRange(re, im, 1.0, 0, butterflies());
}

void Fft::split(float* re, float* im) const noexcept
{
    // Z = the complex FFT of z[j] = x[2j] + i x[2j + 1]. The even samples'
    // spectrum is E[k] = (Z[k] + conj Z[half-k]) / 2, the odd ones'
    // O[k] = (Z[k] - conj Z[half-k]) / 2i, and X[k] = E[k] + W^k O[k] with
    // W = e^(-2 pi i/n); X[half-k] = conj(E[k] - W^k O[k]).
    const float z0r = re[0], z0i = im[0];
    re[0] = z0r + z0i;
    im[0] = 0.0f;
    re[half] = z0r - z0i;
    im[half] = 0.0f;
    // Bins k to k + 3 in the lanes of a Four, their mirrors m to m - 3 in
    // the lanes of another (the Four at m - 3, turned round), while the two
    // stay apart; the rest one bin at a time. Each lane runs the same
    // operations as the single bin.
    int k = 1;
    for (; 2 * k + 6 < half; k += 4)
    {
        const int m = half - k;
        const Four rk = load(re + k), ik = load(im + k);
        const Four rm = turned(load(re + m - 3)), im_ = turned(load(im + m - 3));
        const Four h = Four{} + 0.5f;
        const Four er = h * (rk + rm), ei = h * (ik - im_);
        const Four orr = h * (ik + im_), oi = h * (rm - rk);
        const Four c = load(splitCos.data() + k), si = load(splitSin.data() + k);
        const Four tr = c * orr + si * oi, ti = c * oi - si * orr;
        store(re + k, er + tr);
        store(im + k, ei + ti);
        store(re + m - 3, turned(er - tr));
        store(im + m - 3, turned(ti - ei));
    }
    for (; 2 * k <= half; ++k)
    {
        const int m = half - k;
        const float er = 0.5f * (re[k] + re[m]), ei = 0.5f * (im[k] - im[m]);
        const float orr = 0.5f * (im[k] + im[m]), oi = 0.5f * (re[m] - re[k]);
        const float c = splitCos[k], s = splitSin[k];
        const float tr = c * orr + s * oi, ti = c * oi - s * orr;
        re[k] = er + tr;
        im[k] = ei + ti;
        if (m != k)
        {
            re[m] = er - tr;
            im[m] = ti - ei;
        }
    }
}

void Fft::merge(float* re, float* im) const noexcept
{
    // The inverse of split: the even outputs are the half-size inverse of
    // A[k] = Y[k] + conj Y[half-k], the odd ones that of
    // B[k] = (Y[k] - conj Y[half-k]) V^k with V = e^(+2 pi i/n); both are
    // real, so one complex inverse of Z[k] = A[k] + i B[k] gives them.
    // Z[half-k] = conj A[k] + i conj B[k].
    {
        const float ar = re[0] + re[half], ai = im[0] - im[half];
        const float dr = re[0] - re[half], di = im[0] + im[half];
        re[0] = ar - di;
        im[0] = ai + dr;
    }
    // Bins k to k + 3 and their mirrors in Fours as in split.
    int k = 1;
    for (; 2 * k + 6 < half; k += 4)
    {
        const int m = half - k;
        const Four rk = load(re + k), ik = load(im + k);
        const Four rm = turned(load(re + m - 3)), im_ = turned(load(im + m - 3));
        const Four ar = rk + rm, ai = ik - im_;
        const Four dr = rk - rm, di = ik + im_;
        const Four c = load(splitCos.data() + k), si = load(splitSin.data() + k);
        const Four br = c * dr - si * di, bi = c * di + si * dr;
        store(re + k, ar - bi);
        store(im + k, ai + br);
        store(re + m - 3, turned(ar + bi));
        store(im + m - 3, turned(br - ai));
    }
    for (; 2 * k <= half; ++k)
    {
        const int m = half - k;
        const float ar = re[k] + re[m], ai = im[k] - im[m];
        const float dr = re[k] - re[m], di = im[k] + im[m];
        const float c = splitCos[k], s = splitSin[k];
        const float br = c * dr - s * di, bi = c * di + s * dr;
        re[k] = ar - bi;
        im[k] = ai + br;
        if (m != k)
        {
            re[m] = ar + bi;
            im[m] = br - ai;
        }
    }
}

void Fft::reorder(float* re, float* im) const noexcept
{
    const int* from = swapFrom.data();
    const int* to = swapTo.data();
    const int count = static_cast<int>(swapFrom.size());
    for (int s = 0; s < count; ++s)
    {
        std::swap(re[from[s]], re[to[s]]);
        std::swap(im[from[s]], im[to[s]]);
    }
}

void Fft::stageRange(float* re, float* im, double sign, int span, int first, int count) const noexcept
{
    const float* wr = twiddleRe.data() + span - 1;
    const float* wi = (sign < 0.0 ? twiddleImForward : twiddleImInverse).data() + span - 1;
    if (span == 1)
    {
        firstStage(re, im, wr[0], wi[0], first, first + count);
        return;
    }
    // Butterfly j of the stage: group j / span, position k = j % span. A
    // group begun, whole groups, then a group begun at its start.
    int group = first / span, k = first % span;
    if (k != 0)
    {
        const int run = std::min(count, span - k);
        const int a = group * 2 * span + k;
        groupRange(re + a, im + a, re + a + span, im + a + span, wr + k, wi + k, run);
        count -= run;
        ++group;
    }
    const int end = group + count / span;
    if (span == 2)
    {
        // Groups of two butterflies: too short for a loop of their own.
        for (; group < end; ++group)
        {
            const int a = 4 * group;
            butterfly(re, im, a, a + 2, wr[0], wi[0]);
            butterfly(re, im, a + 1, a + 3, wr[1], wi[1]);
        }
    }
    else
        for (; group < end; ++group)
        {
            const int a = group * 2 * span;
            groupRange(re + a, im + a, re + a + span, im + a + span, wr, wi, span);
        }
    if (count % span != 0)
    {
        const int a = group * 2 * span;
        groupRange(re + a, im + a, re + a + span, im + a + span, wr, wi, count % span);
    }
}

void Fft::pairRange(float* re, float* im, double sign, int span, int first, int end) const noexcept
{
    const float* imTable = (sign < 0.0 ? twiddleImForward : twiddleImInverse).data();
    loops->stagePair(re, im, twiddleRe.data() + span - 1, imTable + span - 1, twiddleRe.data() + 2 * span - 1,
                     imTable + 2 * span - 1, span, first, end);
}

void Fft::butterfliesRange(float* re, float* im, double sign, int from, int to) const noexcept
{
    // Stages go in pairs, spans s and 2s (s = 1, 4, 16, ...), each pair's
    // half/4 quadruples numbered four butterflies apart; a last stage left
    // over goes alone. A quadruple runs with the range that holds its first
    // number, so that consecutive ranges run each once.
    const int perStage = half / 2;
    const int pairs = stages / 2;
    while (from < to)
    {
        const int pass = from / half;
        if (pass < pairs)
        {
            const int base = pass * half;
            const int end = std::min(to, base + half);
            pairRange(re, im, sign, 1 << (2 * pass), (from - base + 3) / 4, (end - base + 3) / 4);
            from = end;
        }
        else
        {
            const int stage = stages - 1;
            const int end = std::min(to, stages * perStage);
            stageRange(re, im, sign, 1 << stage, from - stage * perStage, end - from);
            from = end;
        }
    }
}
