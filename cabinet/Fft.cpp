#include "cabinet/Fft.h"

#include <algorithm>
#include <utility>

#include "cabinet/CabinetMath.h"
#include "tubes/DoublePair.h"

using double_pair::load;
using double_pair::Pair;
using double_pair::store;

namespace
{

// {v[1], v[0]}.
inline Pair turned(Pair v) noexcept
{
    return __builtin_shufflevector(v, v, 1, 0);
}

// Butterflies k < count of one group: a[k] and b[k] become a[k] + w[k] b[k]
// and a[k] - w[k] b[k]. The halves never overlap, and each butterfly rounds
// the same operations whatever the loop's width, so the compiler may run
// several at once without changing a bit.
inline void groupRange(double* __restrict aRe, double* __restrict aIm, double* __restrict bRe,
                       double* __restrict bIm, const double* __restrict wRe, const double* __restrict wIm,
                       int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        const double tr = bRe[k] * wRe[k] - bIm[k] * wIm[k];
        const double ti = bRe[k] * wIm[k] + bIm[k] * wRe[k];
        bRe[k] = aRe[k] - tr;
        bIm[k] = aIm[k] - ti;
        aRe[k] += tr;
        aIm[k] += ti;
    }
}

// One butterfly on values held apart: a and b become a + w b and a - w b;
// for doubles or Pairs (two lanes of the same operations).
template <typename T> inline void butterfly(T& ar, T& ai, T& br, T& bi, T wr, T wi) noexcept
{
    const T tr = br * wr - bi * wi;
    const T ti = br * wi + bi * wr;
    br = ar - tr;
    bi = ai - ti;
    ar += tr;
    ai += ti;
}

// Quadruples j < count of x[j], x[j + s], x[j + 2s], x[j + 3s]: the stage of
// span s (pairs 0-1 and 2-3, twiddle w[j]), then that of span 2s (pairs 0-2
// with v[j] and 1-3 with u[j]), the four values held in registers. The two
// stages' butterflies are the same operations as stage after stage.
inline void quadruples(double* re, double* im, int s, const double* wr, const double* wi, const double* vr,
                       const double* vi, const double* ur, const double* ui, int count) noexcept
{
    int j = 0;
    for (; j + 2 <= count; j += 2)
    {
        Pair r0 = double_pair::load(re + j), i0 = double_pair::load(im + j),
             r1 = double_pair::load(re + j + s), i1 = double_pair::load(im + j + s);
        Pair r2 = double_pair::load(re + j + 2 * s), i2 = double_pair::load(im + j + 2 * s);
        Pair r3 = double_pair::load(re + j + 3 * s), i3 = double_pair::load(im + j + 3 * s);
        const Pair w0 = double_pair::load(wr + j), w1 = double_pair::load(wi + j);
        butterfly(r0, i0, r1, i1, w0, w1);
        butterfly(r2, i2, r3, i3, w0, w1);
        butterfly(r0, i0, r2, i2, double_pair::load(vr + j), double_pair::load(vi + j));
        butterfly(r1, i1, r3, i3, double_pair::load(ur + j), double_pair::load(ui + j));
        double_pair::store(re + j, r0);
        double_pair::store(im + j, i0);
        double_pair::store(re + j + s, r1);
        double_pair::store(im + j + s, i1);
        double_pair::store(re + j + 2 * s, r2);
        double_pair::store(im + j + 2 * s, i2);
        double_pair::store(re + j + 3 * s, r3);
        double_pair::store(im + j + 3 * s, i3);
    }
    for (; j < count; ++j)
    {
        double r0 = re[j], i0 = im[j], r1 = re[j + s], i1 = im[j + s];
        double r2 = re[j + 2 * s], i2 = im[j + 2 * s], r3 = re[j + 3 * s], i3 = im[j + 3 * s];
        butterfly(r0, i0, r1, i1, wr[j], wi[j]);
        butterfly(r2, i2, r3, i3, wr[j], wi[j]);
        butterfly(r0, i0, r2, i2, vr[j], vi[j]);
        butterfly(r1, i1, r3, i3, ur[j], ui[j]);
        re[j] = r0;
        im[j] = i0;
        re[j + s] = r1;
        im[j + s] = i1;
        re[j + 2 * s] = r2;
        im[j + 2 * s] = i2;
        re[j + 3 * s] = r3;
        im[j + 3 * s] = i3;
    }
}

// One butterfly: a and b become a + w b and a - w b.
inline void butterfly(double* re, double* im, int a, int b, double wr, double wi) noexcept
{
    const double tr = re[b] * wr - im[b] * wi;
    const double ti = re[b] * wi + im[b] * wr;
    re[b] = re[a] - tr;
    im[b] = im[a] - ti;
    re[a] += tr;
    im[a] += ti;
}

// The first stage, whose one twiddle is w: pairs (2g, 2g + 1).
inline void firstStage(double* __restrict re, double* __restrict im, double wr, double wi, int from,
                       int to) noexcept
{
    for (int g = from; g < to; ++g)
    {
        const double tr = re[2 * g + 1] * wr - im[2 * g + 1] * wi;
        const double ti = re[2 * g + 1] * wi + im[2 * g + 1] * wr;
        re[2 * g + 1] = re[2 * g] - tr;
        im[2 * g + 1] = im[2 * g] - ti;
        re[2 * g] += tr;
        im[2 * g] += ti;
    }
}

} // namespace

Fft::Fft(int size) : n(size), half(size / 2)
{
    std::vector<double> cosTable(half), sinTable(half);
    for (int k = 0; k < half; ++k)
    {
        const double phase = 2.0 * CabinetMath::pi * static_cast<double>(k) / static_cast<double>(n);
        cosTable[k] = CabinetMath::cosine(phase);
        sinTable[k] = CabinetMath::sine(phase);
    }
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
    twiddleRe.assign(std::max(1, half), 0.0);
    twiddleImForward.assign(twiddleRe.size(), 0.0);
    twiddleImInverse.assign(twiddleRe.size(), 0.0);
    for (int span = 1; span < half; span *= 2)
    {
        const int stride = n / (2 * span);
        for (int k = 0; k < span; ++k)
        {
            twiddleRe[span - 1 + k] = cosTable[k * stride];
            twiddleImForward[span - 1 + k] = -sinTable[k * stride];
            twiddleImInverse[span - 1 + k] = sinTable[k * stride];
        }
    }
}

void Fft::forward(double* re, double* im) const noexcept
{
    reorder(re, im);
    butterfliesRange(re, im, -1.0, 0, butterflies());
    split(re, im);
}

void Fft::inverse(double* re, double* im) const noexcept
{
    merge(re, im);
    reorder(re, im);
    butterfliesRange(re, im, 1.0, 0, butterflies());
}

void Fft::split(double* re, double* im) const noexcept
{
    // Z = the complex FFT of z[j] = x[2j] + i x[2j + 1]. The even samples'
    // spectrum is E[k] = (Z[k] + conj Z[half-k]) / 2, the odd ones'
    // O[k] = (Z[k] - conj Z[half-k]) / 2i, and X[k] = E[k] + W^k O[k] with
    // W = e^(-2 pi i/n); X[half-k] = conj(E[k] - W^k O[k]).
    const double z0r = re[0], z0i = im[0];
    re[0] = z0r + z0i;
    im[0] = 0.0;
    re[half] = z0r - z0i;
    im[half] = 0.0;
    // Bins k and k + 1 in the lanes of a pair, their mirrors m and m - 1 in
    // the lanes of another (the pair at m - 1, turned round), while the two
    // pairs stay apart; the rest one bin at a time. Each lane runs the same
    // operations as the single bin.
    int k = 1;
    for (; 2 * k + 2 < half; k += 2)
    {
        const int m = half - k;
        const Pair rk = load(re + k), ik = load(im + k);
        const Pair rm = turned(load(re + m - 1)), im_ = turned(load(im + m - 1));
        const Pair h = double_pair::both(0.5);
        const Pair er = h * (rk + rm), ei = h * (ik - im_);
        const Pair orr = h * (ik + im_), oi = h * (rm - rk);
        const Pair c = load(splitCos.data() + k), si = load(splitSin.data() + k);
        const Pair tr = c * orr + si * oi, ti = c * oi - si * orr;
        store(re + k, er + tr);
        store(im + k, ei + ti);
        store(re + m - 1, turned(er - tr));
        store(im + m - 1, turned(ti - ei));
    }
    for (; 2 * k <= half; ++k)
    {
        const int m = half - k;
        const double er = 0.5 * (re[k] + re[m]), ei = 0.5 * (im[k] - im[m]);
        const double orr = 0.5 * (im[k] + im[m]), oi = 0.5 * (re[m] - re[k]);
        const double c = splitCos[k], s = splitSin[k];
        const double tr = c * orr + s * oi, ti = c * oi - s * orr;
        re[k] = er + tr;
        im[k] = ei + ti;
        if (m != k)
        {
            re[m] = er - tr;
            im[m] = ti - ei;
        }
    }
}

void Fft::merge(double* re, double* im) const noexcept
{
    // The inverse of split: the even outputs are the half-size inverse of
    // A[k] = Y[k] + conj Y[half-k], the odd ones that of
    // B[k] = (Y[k] - conj Y[half-k]) V^k with V = e^(+2 pi i/n); both are
    // real, so one complex inverse of Z[k] = A[k] + i B[k] gives them.
    // Z[half-k] = conj A[k] + i conj B[k].
    {
        const double ar = re[0] + re[half], ai = im[0] - im[half];
        const double dr = re[0] - re[half], di = im[0] + im[half];
        re[0] = ar - di;
        im[0] = ai + dr;
    }
    // Bins k, k + 1 and their mirrors in pairs as in split.
    int k = 1;
    for (; 2 * k + 2 < half; k += 2)
    {
        const int m = half - k;
        const Pair rk = load(re + k), ik = load(im + k);
        const Pair rm = turned(load(re + m - 1)), im_ = turned(load(im + m - 1));
        const Pair ar = rk + rm, ai = ik - im_;
        const Pair dr = rk - rm, di = ik + im_;
        const Pair c = load(splitCos.data() + k), si = load(splitSin.data() + k);
        const Pair br = c * dr - si * di, bi = c * di + si * dr;
        store(re + k, ar - bi);
        store(im + k, ai + br);
        store(re + m - 1, turned(ar + bi));
        store(im + m - 1, turned(br - ai));
    }
    for (; 2 * k <= half; ++k)
    {
        const int m = half - k;
        const double ar = re[k] + re[m], ai = im[k] - im[m];
        const double dr = re[k] - re[m], di = im[k] + im[m];
        const double c = splitCos[k], s = splitSin[k];
        const double br = c * dr - s * di, bi = c * di + s * dr;
        re[k] = ar - bi;
        im[k] = ai + br;
        if (m != k)
        {
            re[m] = ar + bi;
            im[m] = br - ai;
        }
    }
}

void Fft::reorder(double* re, double* im) const noexcept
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

void Fft::stageRange(double* re, double* im, double sign, int span, int first, int count) const noexcept
{
    const double* wr = twiddleRe.data() + span - 1;
    const double* wi = (sign < 0.0 ? twiddleImForward : twiddleImInverse).data() + span - 1;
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

void Fft::pairRange(double* re, double* im, double sign, int span, int first, int end) const noexcept
{
    const double* imTable = (sign < 0.0 ? twiddleImForward : twiddleImInverse).data();
    const double* wr = twiddleRe.data() + span - 1;
    const double* wi = imTable + span - 1;
    const double* vr = twiddleRe.data() + 2 * span - 1;
    const double* vi = imTable + 2 * span - 1;
    if (span == 1)
    {
        // Quadruple q is x[4q .. 4q + 3]: one twiddle per stage. Two
        // quadruples at a time, one per lane, regrouped from the pairs
        // (x[4q], x[4q + 1]) and (x[4q + 2], x[4q + 3]) in memory.
        int q = first;
        for (; q + 2 <= end; q += 2)
        {
            double* r = re + 4 * q;
            double* i = im + 4 * q;
            using double_pair::firstLanes;
            using double_pair::secondLanes;
            const Pair ra = load(r), rb = load(r + 2), rc = load(r + 4), rd = load(r + 6);
            const Pair ia = load(i), ib = load(i + 2), ic = load(i + 4), id = load(i + 6);
            Pair r0 = firstLanes(ra, rc), r1 = secondLanes(ra, rc), r2 = firstLanes(rb, rd),
                 r3 = secondLanes(rb, rd);
            Pair i0 = firstLanes(ia, ic), i1 = secondLanes(ia, ic), i2 = firstLanes(ib, id),
                 i3 = secondLanes(ib, id);
            const Pair w0 = double_pair::both(wr[0]), w1 = double_pair::both(wi[0]);
            butterfly(r0, i0, r1, i1, w0, w1);
            butterfly(r2, i2, r3, i3, w0, w1);
            butterfly(r0, i0, r2, i2, double_pair::both(vr[0]), double_pair::both(vi[0]));
            butterfly(r1, i1, r3, i3, double_pair::both(vr[1]), double_pair::both(vi[1]));
            store(r, firstLanes(r0, r1));
            store(r + 2, firstLanes(r2, r3));
            store(r + 4, secondLanes(r0, r1));
            store(r + 6, secondLanes(r2, r3));
            store(i, firstLanes(i0, i1));
            store(i + 2, firstLanes(i2, i3));
            store(i + 4, secondLanes(i0, i1));
            store(i + 6, secondLanes(i2, i3));
        }
        for (; q < end; ++q)
            quadruples(re + 4 * q, im + 4 * q, 1, wr, wi, vr, vi, vr + 1, vi + 1, 1);
        return;
    }
    // Quadruple q: block q / span of 4 span values, position k = q % span.
    while (first < end)
    {
        const int k = first % span;
        const int run = std::min(end - first, span - k);
        const int a = first / span * 4 * span + k;
        quadruples(re + a, im + a, span, wr + k, wi + k, vr + k, vi + k, vr + k + span, vi + k + span, run);
        first += run;
    }
}

void Fft::butterfliesRange(double* re, double* im, double sign, int from, int to) const noexcept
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
