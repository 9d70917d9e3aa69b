#pragma once

#include "engine/AllpassCascade.h"
#include "tubes/DoublePair.h"

#include <cmath>

// One polyphase branch of each of the cascades A and B, side by side: the six
// sections of a cascade in z^-2 as they see every other sample. For that
// phase z^-2 becomes one step back,
//
//   y[m] = a * (x[m] - y[m-1]) + x[m-1],
//
// the same arithmetic as AllpassSection::process on the samples of one phase.
// The two cascades are independent and alike, so they run as the two lanes
// of one vector; each lane does exactly the scalar operations.
//
// A section's previous input is the previous output of the section before
// it, so only the first section keeps its input; the others read it from
// their neighbour's output state before it is overwritten.
class HalfBandPhase
{
  public:
    static constexpr int sectionCount = AllpassCascade::sectionCount;

    HalfBandPhase(const double (&a)[sectionCount], const double (&b)[sectionCount]) noexcept
    {
        for (int i = 0; i < sectionCount; ++i)
        {
            coefficient[i][0] = a[i];
            coefficient[i][1] = b[i];
        }
    }

    // inA through cascade A's phase and inB through B's, at the same time.
    inline void process(double inA, double inB, double& outA, double& outB) noexcept
    {
        using namespace double_pair;
        Pair in = {inA, inB};
        Pair previousIn = load(firstInput);
        store(firstInput, in);
        for (int i = 0; i < sectionCount; ++i)
        {
            const Pair previousOut = load(y[i]);
            const Pair out = load(coefficient[i]) * (in - previousOut) + previousIn;
            store(y[i], out);
            previousIn = previousOut;
            in = out;
        }
        outA = in[0];
        outB = in[1];
    }

    bool isFinite() const noexcept
    {
        bool ok = std::isfinite(firstInput[0]) && std::isfinite(firstInput[1]);
        for (int i = 0; i < sectionCount; ++i)
            ok = ok && std::isfinite(y[i][0]) && std::isfinite(y[i][1]);
        return ok;
    }

    void reset() noexcept
    {
        firstInput[0] = firstInput[1] = 0.0;
        for (int i = 0; i < sectionCount; ++i)
            y[i][0] = y[i][1] = 0.0;
    }

  private:
    // inputs: [section][lane]
    double coefficient[sectionCount][2];
    // state: the first section's previous input, every section's previous output
    double firstInput[2] = {};
    double y[sectionCount][2] = {};
};
