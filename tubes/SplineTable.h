#pragma once

#include "tubes/DoublePair.h"
#include "tubes/HotPath.h"

#include <memory>
#include <vector>

// Natural cubic spline over a uniformly spaced grid, read in constant time:
// the interval index is computed from the abscissa, never searched for, and
// inputs outside the grid return the end samples.
//
// The sample arrays and the second derivatives are read-only once built and
// are held by shared pointers: a copied table (and so a copied stage) reads
// the same arrays, which are released with the last table that uses them.
class SplineTable
{
  public:
    using Samples = std::shared_ptr<const std::vector<double>>;

    // An empty table: a single sample 0 at 0, so every lookup returns 0.
    SplineTable() noexcept = default;

    // Spline through the first count samples of ys at the abscissas xs,
    // spaced by step. count must be at least 1 and at most the array sizes.
    SplineTable(Samples ys, double step, int count, Samples xs);

    ZRV4_HOT double lookup(double x) const noexcept
    {
        if (x > upperBound)
            return yData[lastIndex];
        // Also catches NaN, so that no index is computed from it.
        if (!(x >= lowerBound))
            return yData[0];
        double position = (x - xData[0]) * inverseStep;
        position = position > 0.0 ? position : 0.0;
        position = position < lastInterval ? position : lastInterval;
        const int j = static_cast<int>(position);
        const double a = (xData[j + 1] - x) * inverseStep;
        const double b = (x - xData[j]) * inverseStep;
        return a * yData[j] + b * yData[j + 1] +
               ((a * a * a - a) * d2Data[j] + (b * b * b - b) * d2Data[j + 1]) * stepSquaredOverSix;
    }

    // Two lookups in the same table at once, each giving exactly what
    // lookup gives: the two abscissas are the lanes of one vector, and every
    // lane does the scalar operations in the same order. An input outside
    // the grid (or a NaN) in either lane sends both through lookup.
    static ZRV4_HOT void lookupPair(const SplineTable& t, double x0, double x1, double& y0,
                                    double& y1) noexcept
    {
        using namespace double_pair;
        const Pair x = {x0, x1};
        if (!within(x, t.lowerBound, t.upperBound))
        {
            y0 = t.lookup(x0);
            y1 = t.lookup(x1);
            return;
        }
        const Pair inverse = both(t.inverseStep);
        Pair position = (x - both(t.xData[0])) * inverse;
        position = greater(position, both(0.0));
        position = lesser(position, both(t.lastInterval));
        const IndexPair j = truncate(position);
        const int j0 = j[0];
        const int j1 = j[1];
        // Samples j and j + 1 of each lane: one load per lane and array,
        // then regrouped by index.
        const auto gather = [j0, j1](const double* d, Pair& at, Pair& next) noexcept
        {
            const Pair p0 = load(d + j0);
            const Pair p1 = load(d + j1);
            at = firstLanes(p0, p1);
            next = secondLanes(p0, p1);
        };
        Pair xj, xk, yj, yk, dj, dk;
        gather(t.xData, xj, xk);
        gather(t.yData, yj, yk);
        gather(t.d2Data, dj, dk);
        const Pair a = (xk - x) * inverse;
        const Pair b = (x - xj) * inverse;
        const Pair y =
            a * yj + b * yk + ((a * a * a - a) * dj + (b * b * b - b) * dk) * both(t.stepSquaredOverSix);
        y0 = y[0];
        y1 = y[1];
    }

    int size() const noexcept { return count; }
    const double* xsData() const noexcept { return xData; }
    const double* ysData() const noexcept { return yData; }
    const double* secondDerivativesData() const noexcept { return d2Data; }
    // True when both tables read the same sample arrays.
    bool sharesSamplesWith(const SplineTable& other) const noexcept
    {
        return xData == other.xData && yData == other.yData;
    }

    double lowerBound = 1e-5;  // first abscissa + 1e-5
    double upperBound = -1e-5; // last abscissa - 1e-5
    double stepSquaredOverSix = 0.0;
    int lastIndex = 0;
    Samples secondDerivatives;
    Samples ys;
    Samples xs;
    int count = 1;

  private:
    static const double zero[2];

    double inverseStep = 0.0;
    double lastInterval = 0.0; // count - 2, the last interval index, as a double
    const double* yData = zero;
    const double* xData = zero;
    const double* d2Data = zero;
};
