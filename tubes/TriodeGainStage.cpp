#include "tubes/TriodeGainStage.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace
{
// Shrinks the search step after each overshoot; twelve sixes, not 1/6.
constexpr double refinementFactor = 0.166666666666;
constexpr double solverTolerance = 1e-6;
// The point solvers converge in under a hundred steps for any sound
// component values; this bound only keeps a nonsensical stage (a zero
// resistor, a NaN) from hanging its constructor.
constexpr int solverStepLimit = 100000;
// The fixed-point builders give up on an abscissa after this many steps.
constexpr int fixedPointIterationLimit = 2750;

using SampleArray = std::vector<double>;

int gridPointCount(double lo, double hi, double step)
{
    return static_cast<int>(std::floor(std::fabs(lo - hi) / step)) + 1;
}

// The fixed-point builders store all their samples for any sound stage. Should
// more abscissas fail than the table has samples (a NaN in the curve), they
// stop and keep what they stored, instead of running on forever.
void storeTable(SplineTable& table, SplineTable::Samples ys, double step, int stored, SplineTable::Samples xs)
{
    if (stored > 0)
        table = SplineTable(std::move(ys), step, stored, std::move(xs));
    else
        table = SplineTable();
}
} // namespace

TriodeGainStage::TriodeGainStage(SmallSignalLaw law, std::string tubeName, const StageComponents& c,
                                 const TriodeGainStage* tableSource)
    : parts(c), name(std::move(tubeName))
{
    model = tubeSelector.selectTube(name);
    if (model == nullptr)
        model = tubeSelector.selectTube("ECC83");
    derived.gridRangeTop = model->gridRangeTop;
    derived.conductionThreshold = parts.supplyVoltage;
    derived.inverseGridResistor = 1.0 / parts.gridResistor;

    setSmallSignal(law(parts, *model));
    updateInputCapacitance();
    createFilters();
    computeOperatingPoint();
    if (tableSource != nullptr)
        shareTablesOf(*tableSource);
    else
        buildPlateCurrentTable(-30.0, derived.gridRangeTop, 0.1);
}

void TriodeGainStage::setSmallSignal(const SmallSignal& v) noexcept
{
    const double rL = parts.seriesResistor + parts.loadResistor;
    derived.outputImpedance = v.outputImpedance;
    derived.gain = v.gain;
    derived.outputDivider = rL / (rL + derived.outputImpedance);
    updateCathodeImpedance();
    derived.acLoadResistance = v.acLoadResistance;
}

void TriodeGainStage::updateInputCapacitance() noexcept
{
    // Miller: the grid-plate capacitance is seen multiplied by (gain + 1).
    derived.inputCapacitance = (model->cgp + parts.strayCapacitance) * (derived.gain + 1.0) + model->cgk;
}

void TriodeGainStage::createFilters() noexcept
{
    filters.input = GridLowPass(parts.gridResistor, derived.inputCapacitance, parts.sampleRate);
    filters.coupling = CouplingHighPass(parts.sampleRate, derived.outputImpedance + parts.seriesResistor,
                                        parts.loadResistor, parts.couplingCapacitor, parts.supplyVoltage);
    filters.hasPlate = parts.plateCapacitor > 0.0;
    filters.plate =
        GridLowPass(derived.outputImpedance, filters.hasPlate ? parts.plateCapacitor : 0.0, parts.sampleRate);
}

void TriodeGainStage::setSampleRate(double rate) noexcept
{
    parts.sampleRate = rate;
    filters.input.updateSampleRate(parts.sampleRate);
    filters.coupling.updateSampleRate(parts.sampleRate);
    if (filters.hasPlate)
        filters.plate.updateSampleRate(parts.sampleRate);
    updateCathodeImpedance();
}

void TriodeGainStage::setGridResistor(double resistance) noexcept
{
    parts.gridResistor = resistance;
    derived.inverseGridResistor = 1.0 / parts.gridResistor;
    filters.input.setup(parts.gridResistor, derived.inputCapacitance, parts.sampleRate);
}

// Cathode self-bias line through two points, (V1, 1/Rk) at vgk = -1 V and
// (V2, 2/Rk) at vgk = -2 V, intersected with the DC load line
// I = (B+ - V) / (Rp + Rk).
void TriodeGainStage::computeOperatingPoint() noexcept
{
    const double i1 = 1.0 / parts.cathodeResistor;
    const double v1 = solvePlateVoltage(-1.0, i1, 0.0, 100.0);
    const double i2 = 2.0 / parts.cathodeResistor;
    const double v2 = solvePlateVoltage(-2.0, i2, 0.0, 100.0);
    const double s = (i2 - i1) / (v2 - v1);
    const double i0 = parts.supplyVoltage / (parts.plateResistor + parts.cathodeResistor);
    const double m = -1.0 / (parts.plateResistor + parts.cathodeResistor);
    point.plateVoltage = (i1 - s * v1 - i0) / (m - s);
    point.plateCurrent = i1 + s * (point.plateVoltage - v1);
    point.acLoadLineIntercept = point.plateCurrent + point.plateVoltage / derived.acLoadResistance;
    point.acLoadLineSlope = point.plateVoltage / (point.plateCurrent - point.acLoadLineIntercept);
}

namespace
{
struct CurvePoint
{
    double vpk;
    double current;
};

// Walks vpk up along the triode curve at vgk while gap(vpk, current) is
// positive, and back to the last point below with a finer step when it turns
// negative, until |gap| is within the tolerance.
template <class Gap>
CurvePoint walkCurve(const Triode& tube, double vgk, double vpkStart, double step, Gap gap)
{
    double vpk = vpkStart;
    double lastBelow = vpkStart;
    double current = tube.plateCurrent(vgk, vpk);
    for (int n = 0; std::fabs(gap(vpk, current)) >= solverTolerance && n < solverStepLimit; ++n)
    {
        if (gap(vpk, current) > 0.0)
        {
            lastBelow = vpk;
            vpk += step;
        }
        else
        {
            step = step * refinementFactor;
            vpk = lastBelow;
        }
        current = tube.plateCurrent(vgk, vpk);
    }
    return {vpk, current};
}
} // namespace

// The plate voltage at which the current reaches the target.
double TriodeGainStage::solvePlateVoltage(double vgk, double targetCurrent, double vpkStart,
                                          double step) const noexcept
{
    return walkCurve(*model, vgk, vpkStart, step,
                     [targetCurrent](double, double current) noexcept { return targetCurrent - current; })
        .vpk;
}

// The current where the triode curve at vgk meets the AC load line.
double TriodeGainStage::loadLineCurrent(double vgk, double vpkStart, double step) const noexcept
{
    const OperatingPoint& p = point;
    return walkCurve(*model, vgk, vpkStart, step,
                     [&p](double vpk, double current) noexcept
                     { return (current - p.acLoadLineIntercept) * p.acLoadLineSlope - vpk; })
        .current;
}

// Solved on [lo, hi], extended to [-B+, +B+] with almost flat, strictly
// monotonic samples so that any grid-cathode voltage of the stage is inside.
void TriodeGainStage::buildPlateCurrentTable(double lo, double hi, double step)
{
    const double bPlus = parts.supplyVoltage;
    const int nMain = gridPointCount(lo, hi, step);
    const int nBelow = static_cast<int>(std::floor(std::fabs((-bPlus - lo) / step)));
    const int nAbove = static_cast<int>(std::floor(std::fabs(hi - bPlus) / step));
    const int n = nBelow + nMain + nAbove;
    auto xsArray = std::make_shared<SampleArray>(n);
    auto ysArray = std::make_shared<SampleArray>(n);
    double* xs = xsArray->data();
    double* ys = ysArray->data();

    double v = lo;
    for (int j = nBelow; v < hi + 0.1 && j < n; ++j)
    {
        xs[j] = v;
        ys[j] = loadLineCurrent(v, 0.0, 100.0);
        v += step;
    }
    v = lo;
    for (int k = nBelow - 1; k >= 0; --k)
    {
        v -= step;
        xs[k] = v;
        ys[k] = ys[k + 1] * 0.999999999;
    }
    v = hi;
    for (int i = nBelow + nMain; i < n; ++i)
    {
        v += step;
        xs[i] = v;
        ys[i] = ys[i - 1] * 1.000000001;
    }
    tables.plateCurrent = SplineTable(std::move(ysArray), step, n, std::move(xsArray));
}

namespace
{
// One abscissa of the cathode iteration, run from g = 0 with its first value
// taken as not converged; see buildCathodeTable.
struct CathodeChain
{
    double a;
    double g;
    double previous;
    double first; // value of the first iteration
    double last;  // value of the last iteration
    int iterations;
    bool done;
    bool converged; // false: given up after the iteration limit
};
} // namespace

// Self-bias without grid current: Vk = Rk * Ip(Vin - Vk), solved per grid
// voltage by damped fixed-point iteration with the relaxation factor r:
//
//   o = 0.5 (r Rk Ip(a - g) + (2 - r) g),  g <- o  until |o - previous| < 1e-6
//
// where previous is the value before, across abscissas too. Only the first
// test of an abscissa reads the value of the abscissa before; every later one
// reads its own values. So a few abscissas iterate side by side, which lets
// their table lookups overlap instead of waiting on one another, and are then
// resolved in order. The arithmetic is the same as one abscissa after another,
// and so are the samples.
void TriodeGainStage::buildCathodeTable(double lo, double hi, double step)
{
    const int n = gridPointCount(lo, hi, step);
    auto xsArray = std::make_shared<SampleArray>(n);
    auto ysArray = std::make_shared<SampleArray>(n);
    double* xs = xsArray->data();
    double* ys = ysArray->data();
    const SplineTable& plate = tables.plateCurrent;
    const double scaledRk = derived.relaxationFactor * parts.cathodeResistor;
    const double keep = 2.0 - derived.relaxationFactor;
    auto iterate = [&](double a, double g) { return 0.5 * (scaledRk * plate.lookup(a - g) + keep * g); };

    int stored = 0;
    int skipped = 0;
    double a = lo;
    double previous = 0.0;

    // The first abscissa on its own: its iteration count starts at 0, every
    // later one's at 1.
    {
        int iterations = 0;
        double g = 0.0;
        for (;;)
        {
            const double o = iterate(a, g);
            const bool converged = std::fabs(o - previous) < solverTolerance;
            const bool giveUp = !converged && iterations > fixedPointIterationLimit;
            previous = o;
            if (converged)
            {
                xs[0] = a;
                ys[0] = o;
                stored = 1;
                break;
            }
            if (giveUp)
            {
                ++skipped;
                break;
            }
            g = o;
            ++iterations;
        }
        a += step;
    }

    constexpr int width = 4;
    CathodeChain chains[width];
    while (stored < n && skipped <= n)
    {
        for (CathodeChain& c : chains)
        {
            c.a = a;
            a += step;
            c.first = iterate(c.a, 0.0);
            c.g = c.first;
            c.previous = c.first;
            c.iterations = 2;
            c.done = false;
        }
        for (bool running = true; running;)
        {
            running = false;
            for (CathodeChain& c : chains)
            {
                if (c.done)
                    continue;
                const double o = iterate(c.a, c.g);
                if (std::fabs(o - c.previous) < solverTolerance)
                {
                    c.done = true;
                    c.converged = true;
                }
                else if (c.iterations <= fixedPointIterationLimit)
                {
                    c.g = o;
                }
                else
                {
                    c.done = true;
                    c.converged = false;
                }
                ++c.iterations;
                c.previous = o;
                c.last = o;
                running |= !c.done;
            }
        }
        for (const CathodeChain& c : chains)
        {
            if (stored >= n || skipped > n)
                break;
            if (std::fabs(c.first - previous) < solverTolerance)
            {
                xs[stored] = c.a;
                ys[stored] = c.first;
                ++stored;
                previous = c.first;
            }
            else
            {
                // No sample when given up; the loop runs on past hi instead.
                if (c.converged)
                {
                    xs[stored] = c.a;
                    ys[stored] = c.last;
                    ++stored;
                }
                else
                {
                    ++skipped;
                }
                previous = c.last;
            }
        }
    }
    storeTable(tables.cathode, std::move(ysArray), step, stored, std::move(xsArray));
}

double TriodeGainStage::gridIteration(double a) noexcept
{
    if (tables.cathode.lookup(a) > a)
        return a;
    const double vg = gridVoltage(a, signal.cathodeVoltage);
    signal.gridCurrent = (a - vg) / parts.gridResistor;
    signal.cathodeVoltage = parts.cathodeResistor * signal.gridCurrent + tables.cathode.lookup(vg);
    return vg;
}

void TriodeGainStage::buildGridCurrentTable(double lo, double hi, double step)
{
    signal.gridCurrent = 0.0;
    signal.cathodeVoltage = tables.cathode.lookup(0.0);
    const int n = gridPointCount(lo, hi, step);
    auto xsArray = std::make_shared<SampleArray>(n);
    auto ysArray = std::make_shared<SampleArray>(n);
    double* xs = xsArray->data();
    double* ys = ysArray->data();

    int stored = 0;
    int iterations = 0;
    int skipped = 0;
    double a = lo;
    double previous = 0.0;
    while (stored < n)
    {
        const double vg = gridIteration(a);
        if (std::fabs(vg - previous) < solverTolerance)
        {
            xs[stored] = a;
            ys[stored] = signal.gridCurrent;
            a += step;
            signal.cathodeVoltage = 0.0;
            iterations = 0;
            ++stored;
        }
        else if (iterations > fixedPointIterationLimit)
        {
            a += step;
            iterations = 0;
            if (++skipped > n)
                break;
        }
        ++iterations;
        previous = vg;
    }
    storeTable(tables.gridCurrent, std::move(ysArray), step, stored, std::move(xsArray));
}

// The first whole volt at which the grid rises above the cathode, less one.
void TriodeGainStage::findConductionThreshold() noexcept
{
    for (int n = 0; n < parts.supplyVoltage; ++n)
    {
        if (n > tables.cathode.lookup(n))
        {
            derived.conductionThreshold = n - 1;
            return;
        }
    }
}

void TriodeGainStage::buildCommonTables(double relaxation)
{
    derived.relaxationFactor = relaxation;
    buildCathodeTable(-parts.supplyVoltage, parts.supplyVoltage, 0.1);
    buildGridCurrentTable(0.0, parts.supplyVoltage, 0.5);
    findConductionThreshold();
}

void TriodeGainStage::shareTablesOf(const TriodeGainStage& source)
{
    tables = source.tables;
    derived.relaxationFactor = source.derived.relaxationFactor;
    derived.conductionThreshold = source.derived.conductionThreshold;
}

bool TriodeGainStage::isFinite() const noexcept
{
    return filters.coupling.isFinite() && std::isfinite(filters.input.state()) &&
           std::isfinite(filters.plate.state()) && std::isfinite(signal.cathodeVoltage) &&
           std::isfinite(signal.gridCurrent);
}
