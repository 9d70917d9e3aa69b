#pragma once

#include "engine/ChannelBlocks.h"
#include "engine/ControlLaws.h"
#include "tubes/HotPath.h"

#include <cstddef>
#include <type_traits>
#include <utility>

// Each chain is a sequence of segments run in signal order. A segment is one
// stage kernel with what comes before it (filters, gain network, divider)
// and after it (divider, coupling filter, tone stack). A segment's states
// are written only by itself and by the segment right after it: a kernel
// returns its grid's load, and the chain hands it to the coupling filter
// that feeds that grid (upstream<k>), the one of the segment before.
//
// The oversampled tick runs a chain over all inner samples of a host sample
// in a skewed order: segment k handles inner sample n right after segment
// k + 1 handled n - 1, and right after segment k - 1 handled n. Every block
// thus sees the same inputs and states in the same order as in the plain
// form, so the results are the same to the bit, while the independent
// segments of neighbouring samples can overlap in the processor.
//
//   step t:  segment K-1 on sample t-K+1, ..., segment 1 on t-1, segment 0 on t
//
// The pairs run as two segments: a follower's grid loads nothing, and
// neither does the output stage's (a follower's own high-pass always uses
// its plain coefficient).
//
// Two engines reading the same tables (a stereo pair) run each segment of
// both chains at once: the parts around the kernels lane by lane, the
// kernels' table lookups as the two lanes of one vector.
namespace zrv4_chains
{
// The last three segments of every chain are alike: j = 0 the driver
// follower and the tone stack, 1 the output stage, 2 the output follower.
template <class Tone> struct Tail
{
    ChannelBlocks& b;
    StagePair& driver;
    Tone& tone;

    template <int j> inline auto& stage() noexcept
    {
        if constexpr (j == 0)
            return *driver.follower;
        else if constexpr (j == 1)
            return *b.outputPair.unbypassed;
        else
            return *b.outputPair.follower;
    }
    template <int j> inline double before(double x) noexcept
    {
        if constexpr (j == 1)
            return b.outputPair.unbypassed->filterInput(x);
        else
            return x;
    }
    template <int j> inline double after(double y) noexcept
    {
        if constexpr (j == 0)
            return tone.process(y);
        else
            return y;
    }
};

// The segments between the input stage and the Tail of the Clean and Rhythm
// chains: 0 the second stage, 1 the driver. The second stage has no input
// filter: the gain network already carries the grid's input capacitance.
template <class ToneStack, class Network> struct ThreeStageMiddle
{
    using Tone = ToneStack;
    static constexpr int count = 2;
    ChannelBlocks& b;
    Network& network;
    StagePair& driver;
    BrightDivider& divider;
    Tone& tone;
    // The stage whose coupling filter the driver's grid loads when it
    // conducts.
    TriodeGainStage& driverUpstream;

    template <int k> inline auto& stage() noexcept
    {
        if constexpr (k == 0)
            return b.secondStage;
        else
            return *driver.bypassed;
    }
    // The stage whose coupling filter segment k's grid loads when it
    // conducts.
    template <int k> inline TriodeGainStage* upstream() noexcept
    {
        if constexpr (k == 1)
            return &driverUpstream;
        else
            return nullptr;
    }
    template <int k> inline double before(double x) noexcept
    {
        if constexpr (k == 0)
            return network.process(x);
        else
            return driver.bypassed->filterInput(divider.process(x));
    }
    template <int k> inline double after(double y) noexcept
    {
        if constexpr (k == 0)
            return b.secondStage.couple(y);
        else
            return y;
    }
};

// The Lead chain's own segments: 0 its second stage, 1 its third, 2 the
// driver.
struct LeadMiddle
{
    using Tone = LeadToneStack;
    static constexpr int count = 3;
    ChannelBlocks& b;
    StagePair& driver;
    Tone& tone;

    template <int k> inline auto& stage() noexcept
    {
        if constexpr (k == 0)
            return b.leadSecondStage;
        else if constexpr (k == 1)
            return b.leadThirdStage;
        else
            return *driver.bypassed;
    }
    template <int k> inline TriodeGainStage* upstream() noexcept
    {
        if constexpr (k == 1)
            return &b.leadSecondStage;
        else if constexpr (k == 2)
            return &b.leadThirdStage;
        else
            return nullptr;
    }
    template <int k> inline double before(double x) noexcept
    {
        if constexpr (k == 0)
            return b.leadGainNetwork.process(x);
        else if constexpr (k == 1)
            return b.leadThirdStage.filterInput(x);
        else
            return driver.bypassed->filterInput(x);
    }
    template <int k> inline double after(double y) noexcept
    {
        // The second stage's coupling filter keeps its own output; the next
        // grid sees the share of the load under the series resistor.
        if constexpr (k == 0)
            return b.leadSecondStage.couple(y) * AmpCircuit::leadSecondShare;
        else if constexpr (k == 1)
            return b.leadThirdStage.filterPlate(b.leadThirdStage.couple(y));
        else
            return y;
    }
};

// A whole chain: segment 0 the input stage, then the channel's own
// segments (Middle), then the Tail.
template <class Middle> struct Chain
{
    static constexpr int own = Middle::count;
    static constexpr int count = 1 + own + 3;
    ChannelBlocks& b;
    Middle middle;

    Tail<typename Middle::Tone> tail() noexcept { return {b, middle.driver, middle.tone}; }

    template <int k> inline auto& stage() noexcept
    {
        if constexpr (k == 0)
            return b.inputStage;
        else if constexpr (k <= own)
            return middle.template stage<k - 1>();
        else
            return tail().template stage<k - 1 - own>();
    }
    template <int k> inline TriodeGainStage* upstream() noexcept
    {
        if constexpr (k >= 1 && k <= own)
            return middle.template upstream<k - 1>();
        else
            return nullptr;
    }
    template <int k> inline double before(double x) noexcept
    {
        if constexpr (k == 0)
            return b.inputStage.filterInput(x);
        else if constexpr (k <= own)
            return middle.template before<k - 1>(x);
        else
            return tail().template before<k - 1 - own>(x);
    }
    template <int k> inline double after(double y) noexcept
    {
        if constexpr (k == 0)
            return b.inputStage.coupleUndivided(y);
        else if constexpr (k <= own)
            return middle.template after<k - 1>(y);
        else
            return tail().template after<k - 1 - own>(y);
    }
};

inline auto cleanChain(ChannelBlocks& b) noexcept
{
    // The driver is the Lead chain's: its grid loads the coupling filter of
    // the Lead third stage, in Clean too.
    using Middle = ThreeStageMiddle<CleanToneStack, CleanGainNetwork>;
    return Chain<Middle>{
        b, Middle{b, b.cleanGainNetwork, b.driverPair, b.cleanDivider, b.cleanToneStack, b.leadThirdStage}};
}

inline auto rhythmChain(ChannelBlocks& b) noexcept
{
    using Middle = ThreeStageMiddle<RhythmToneStack, RhythmGainNetwork>;
    return Chain<Middle>{b, Middle{b, b.rhythmGainNetwork, b.rhythmDriverPair, *b.rhythmModeDivider,
                                   b.rhythmToneStack, b.secondStage}};
}

inline Chain<LeadMiddle> leadChain(ChannelBlocks& b) noexcept
{
    return {b, LeadMiddle{b, b.driverPair, b.leadToneStack}};
}

// f(std::integral_constant<unsigned, S>{}) for the oversampling factor 2^S.
template <class F> inline decltype(auto) atFactor(ControlLaws::OversamplingFactor factor, F&& f) noexcept
{
    using ControlLaws::exponentOf;
    using ControlLaws::OversamplingFactor;
    switch (factor)
    {
    case OversamplingFactor::x2:
        return f(std::integral_constant<unsigned, exponentOf(OversamplingFactor::x2)>{});
    case OversamplingFactor::x8:
        return f(std::integral_constant<unsigned, exponentOf(OversamplingFactor::x8)>{});
    default:
        return f(std::integral_constant<unsigned, exponentOf(OversamplingFactor::x4)>{});
    }
}

// Segment k on one inner sample.
template <int k, class Chain> ZRV4_HOT double runSegment(Chain& c, double x) noexcept
{
    GridLoad load;
    const double y = c.template stage<k>().processSample(c.template before<k>(x), load);
    if (TriodeGainStage* f = c.template upstream<k>())
        f->take(load);
    return c.template after<k>(y);
}

// Segment k of two chains of the same kind on one inner sample each.
template <int k, class Chain>
ZRV4_HOT void runSegmentPair(Chain& c0, Chain& c1, double& x0, double& x1) noexcept
{
    auto& s0 = c0.template stage<k>();
    auto& s1 = c1.template stage<k>();
    const double u0 = c0.template before<k>(x0);
    const double u1 = c1.template before<k>(x1);
    double y0, y1;
    GridLoad load0, load1;
    std::remove_reference_t<decltype(s0)>::processPair(s0, s1, u0, u1, y0, y1, load0, load1);
    if (TriodeGainStage* f = c0.template upstream<k>())
        f->take(load0);
    if (TriodeGainStage* f = c1.template upstream<k>())
        f->take(load1);
    x0 = c0.template after<k>(y0);
    x1 = c1.template after<k>(y1);
}

template <class Chain, size_t... k>
inline double runPlain(Chain& c, double x, std::index_sequence<k...>) noexcept
{
    ((x = runSegment<static_cast<int>(k)>(c, x)), ...);
    return x;
}

template <class Chain> inline double runPlain(Chain c, double x) noexcept
{
    return runPlain(c, x, std::make_index_sequence<Chain::count>{});
}

// One step of the skew: apply(segment, n) for every segment whose inner
// sample n = t - segment exists, the last segment first.
template <int N, int K, class Apply, size_t... k>
inline void skewStep(Apply& apply, int t, std::index_sequence<k...>) noexcept
{
    (
        [&](auto segment) noexcept
        {
            const int n = t - decltype(segment)::value;
            if (n >= 0 && n < N)
                apply(segment, n);
        }(std::integral_constant<int, K - 1 - static_cast<int>(k)>{}),
        ...);
}

template <int N, int K, class Apply> inline void runSkewed(Apply apply) noexcept
{
#pragma GCC unroll 16
    for (int t = 0; t < N + K - 1; ++t)
        skewStep<N, K>(apply, t, std::make_index_sequence<K>{});
}

// A chain over the N inner samples v, skewed.
template <int N, class Chain> inline void runSkewed(Chain c, double* v) noexcept
{
    runSkewed<N, Chain::count>([&](auto segment, int n) noexcept
                               { v[n] = runSegment<decltype(segment)::value>(c, v[n]); });
}

// Two chains of the same kind over N inner samples each, skewed, each
// segment of both at once.
template <int N, class Chain> inline void runSkewedPair(Chain c0, Chain c1, double* v0, double* v1) noexcept
{
    runSkewed<N, Chain::count>([&](auto segment, int n) noexcept
                               { runSegmentPair<decltype(segment)::value>(c0, c1, v0[n], v1[n]); });
}
} // namespace zrv4_chains
