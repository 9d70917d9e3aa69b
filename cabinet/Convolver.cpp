#include "cabinet/Convolver.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "cabinet/ConvolutionKernel.h"
#include "cabinet/ConvolverLoops.h"
#include "tubes/DoublePair.h"

using double_pair::Pair;

namespace
{

// Same shape as every other crossfade of the effect: 3t^2 - 2t^3.
inline double smooth(double t) noexcept
{
    return t * t * (3.0 - 2.0 * t);
}

// The second half of a frame of 2 block samples that an inverse Fft left in
// pairs: y[2j] in re[j], y[2j + 1] in im[j].
void unpackSecondHalf(const float* re, const float* im, int block, float* out) noexcept
{
    for (int u = 0; u < block / 2; ++u)
    {
        out[2 * u] = re[block / 2 + u];
        out[2 * u + 1] = im[block / 2 + u];
    }
}

enum FarPhase
{
    copyPhase,
    forwardPhase,
    storePhase,
    productsPhase, // + 4 ch
    mergePhase,
    inversePhase,
    outputPhase,
    doneJob = productsPhase + 8 // after two channels
};

// An input sample as the spectra hold it, rounded to float. Below `tiniest`
// it is zero: the products with a kernel's bins (none below 1e-20, see
// ConvolutionKernel) then stay clear of float's subnormal range, which many
// processors compute slowly; such an input is far below anything heard.
// Beyond `loudest` it is held there, so that no FFT or product overflows
// float's range: an infinity would stay in the spectra for the length of the
// response.
constexpr float tiniest = 1e-15f, loudest = 1e25f;

inline float spectral(double x) noexcept
{
    const float v = static_cast<float>(x);
    const float above = v > -loudest ? v : -loudest;
    const float held = above < loudest ? above : loudest;
    return std::fabs(v) < tiniest ? 0.0f : held;
}

// The same for four samples: the lanes of a and b.
inline float_lanes::Four spectral(Pair a, Pair b) noexcept
{
    using float_lanes::Four;
    using float_lanes::Two;
    typedef int Bits __attribute__((vector_size(16)));
    const Four v = __builtin_shufflevector(__builtin_convertvector(a, Two), __builtin_convertvector(b, Two), 0,
                                           1, 2, 3);
    const Four low = Four{} - loudest, high = Four{} + loudest;
    const Four above = v > low ? v : low;
    const Four held = above < high ? above : high;
    const Four size = reinterpret_cast<Four>(reinterpret_cast<Bits>(v) & 0x7fffffff);
    return size < Four{} + tiniest ? Four{} : held;
}

} // namespace

Convolver::Convolver(int maxBlockSize, int maxPartitionCount, int farBlockSize, int farPartitionCount)
    : maxBlock(maxBlockSize), maxPartitions(std::max(1, maxPartitionCount)), loops(ConvolverLoops::best()),
      farBlock(farBlockSize), farRoom(farBlockSize > 0 ? std::max(1, farPartitionCount) : 0)
{
    unsigned size = 1;
    while (size < static_cast<unsigned>(std::max((maxPartitions + 2) * maxBlock, (farRoom + 3) * farBlock)))
        size *= 2;
    history.assign(size, 0.0);
    historyMask = size - 1;
    line.assign(2 * maxBlock, 0.0);
    tailCurrent.assign(maxBlock, 0.0f);
    tailNext.assign(maxBlock, 0.0f);
    specRe.assign(static_cast<size_t>(maxPartitions) * ConvolutionKernel::spectrumStride(maxBlock), 0.0f);
    specIm.assign(specRe.size(), 0.0f);
    workRe.assign(2 * maxBlock, 0.0f);
    workIm.assign(2 * maxBlock, 0.0f);
    if (farBlock > 0)
    {
        farFft.reset(new Fft(2 * farBlock));
        farSpecRe.assign(static_cast<size_t>(farRoom) * ConvolutionKernel::spectrumStride(farBlock), 0.0f);
        farSpecIm.assign(farSpecRe.size(), 0.0f);
        frameRe.assign(2 * farBlock, 0.0f);
        frameIm.assign(2 * farBlock, 0.0f);
        for (int ch = 0; ch < 2; ++ch)
        {
            accRe[ch].assign(2 * farBlock, 0.0f);
            accIm[ch].assign(2 * farBlock, 0.0f);
            farReady[ch].assign(farBlock, 0.0f);
            farPending[ch].assign(farBlock, 0.0f);
        }
        farValid = farRoom; // the silence before the first input
        startFarJob();
    }
}

Convolver::~Convolver() = default;

bool Convolver::fits(const ConvolutionKernel* k) const noexcept
{
    return k != nullptr && k->block() <= maxBlock && k->partitions() <= maxPartitions &&
           (k->farPartitions() == 0 || (k->farBlock() == farBlock && k->farPartitions() <= farRoom));
}

void Convolver::adopt(const Convolver& from) noexcept
{
    const unsigned long long kept =
        std::min<unsigned long long>({from.written, static_cast<unsigned long long>(history.size()),
                                      static_cast<unsigned long long>(from.history.size())});
    for (unsigned long long i = from.written - kept; i < from.written; ++i)
        history[i & historyMask] = from.history[i & from.historyMask];
    written = from.written;
    silent = from.silent;
    current = from.current;
    next = from.next;
    fading = from.fading;
    waiting = from.waiting;
    channel = from.channel;
    share = from.share;
    step = from.step;
    block = from.block;
    pos = from.pos;
    primed = from.primed && block <= maxBlock;
    // The far grid starts afresh: its spectra are made again from the
    // history, a few blocks at a time, before a kernel's far share plays;
    // after silence its zero spectra are right as they are.
    farValid = silent >= static_cast<unsigned long long>(farRoom + 2) * farBlock ? farRoom : 0;
    if (!primed)
    {
        // Nothing kept on a grid: a kernel in use is primed afresh.
        block = 0;
        fading = false;
        waiting = false;
        next = nullptr;
        current = nullptr;
        if (from.current != nullptr)
            setKernel(from.current);
        return;
    }
    std::copy(from.line.begin(), from.line.begin() + 2 * block, line.begin());
    std::copy(from.tailCurrent.begin(), from.tailCurrent.begin() + block, tailCurrent.begin());
    std::copy(from.tailNext.begin(), from.tailNext.begin() + block, tailNext.begin());
    // The newest past blocks into the last slots, oldest first.
    const int slots = std::min(maxPartitions, from.maxPartitions);
    for (int p = 0; p < slots; ++p)
    {
        const size_t src = static_cast<size_t>((from.slot - p + from.maxPartitions) % from.maxPartitions) *
                           ConvolutionKernel::spectrumStride(from.maxBlock);
        const size_t dst =
            static_cast<size_t>(maxPartitions - 1 - p) * ConvolutionKernel::spectrumStride(maxBlock);
        std::copy(from.specRe.begin() + src, from.specRe.begin() + src + block + 1, specRe.begin() + dst);
        std::copy(from.specIm.begin() + src, from.specIm.begin() + src + block + 1, specIm.begin() + dst);
    }
    slot = maxPartitions - 1;
    if (!fits(current))
        current = nullptr;
    if (!fits(next))
        next = nullptr;
    if (next == nullptr)
        waiting = false;
}

void Convolver::clear() noexcept
{
    std::fill(history.begin(), history.end(), 0.0);
    silent = allSilent;
    if (farBlock > 0)
    {
        // Silence on the far grid: every share is zero, and so is the job's.
        std::fill(farSpecRe.begin(), farSpecRe.end(), 0.0f);
        std::fill(farSpecIm.begin(), farSpecIm.end(), 0.0f);
        for (int ch = 0; ch < 2; ++ch)
        {
            std::fill(farReady[ch].begin(), farReady[ch].end(), 0.0f);
            std::fill(farPending[ch].begin(), farPending[ch].end(), 0.0f);
        }
        jobLeft = 0;
        jobPhase = doneJob;
        farValid = farRoom;
    }
    primed = false;
    if (current != nullptr)
        prime(*current, tailCurrent.data());
}

void Convolver::setKernel(const ConvolutionKernel* k) noexcept
{
    if (!fits(k))
        k = nullptr;
    if (k != nullptr && k == next)
        channel = 1 - channel; // its far share is computed in the other channel
    fading = false;
    waiting = false;
    next = nullptr;
    current = k;
    dropStale();
    if (k == nullptr)
        primed = false;
    else if (!primed || k->block() != block)
        prime(*k, tailCurrent.data());
    else
        computeTail(*k, tailCurrent.data());
}

void Convolver::fadeTo(const ConvolutionKernel* k, int frames) noexcept
{
    if (!fits(k))
        k = nullptr;
    // A fade that has not played a sample yet takes the new kernel in: the
    // sound still comes from the current one. One under way ends first.
    if (waiting || (fading && share == 0.0))
    {
        fading = false;
        waiting = false;
        next = nullptr;
    }
    if (fading)
        endFade();
    if (k == current)
    {
        dropStale();
        return;
    }
    if (frames <= 0 || (current != nullptr && k != nullptr && k->block() != current->block()))
    {
        setKernel(k);
        return;
    }
    if (k != nullptr)
    {
        if (current == nullptr)
        {
            // From the input: start a grid on the new kernel's geometry.
            prime(*k, tailNext.data());
        }
        else
            computeTail(*k, tailNext.data());
    }
    next = k;
    waiting = true;
    share = 0.0;
    step = 1.0 / static_cast<double>(frames);
    dropStale();
}

bool Convolver::nextReady() const noexcept
{
    const int other = 1 - channel;
    return next == nullptr || next->farPartitions() == 0 ||
           (readyFor[other] == next && jobFor[other] == next);
}

void Convolver::endFade() noexcept
{
    fading = false;
    waiting = false;
    current = next;
    next = nullptr;
    channel = 1 - channel;
    std::swap(tailCurrent, tailNext);
    if (current == nullptr)
        primed = false;
    dropStale();
}

void Convolver::dropStale() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        const ConvolutionKernel* mine = ch == channel ? current : next;
        if (readyFor[ch] != mine)
            readyFor[ch] = nullptr;
        if (jobFor[ch] != mine)
            jobFor[ch] = nullptr;
    }
}

double Convolver::processFading(double x) noexcept
{
    const double from = current != nullptr ? output(*current, tailCurrent, channel) : x;
    const double to = next != nullptr ? output(*next, tailNext, 1 - channel) : x;
    share = std::min(1.0, share + step);
    const double w = smooth(share);
    const double y = share >= 1.0 ? to : from + w * (to - from);
    if (share >= 1.0)
        endFade();
    return y;
}

void Convolver::endBlock() noexcept
{
    pos = 0;
    if (current == nullptr && !fading && !waiting)
        return; // faded out to the input: spectra no longer kept
    slot = (slot + 1) % maxPartitions;
    transformFrame((current != nullptr ? current : next)->fft(), 0, slot);
    if (current != nullptr)
        computeTail(*current, tailCurrent.data());
    if ((fading || waiting) && next != nullptr)
        computeTail(*next, tailNext.data());
}

void Convolver::splitFrame(unsigned long long end, int pairs, float* re, float* im) const noexcept
{
    const int n = 2 * pairs;
    const unsigned long long first = (end - n) & historyMask;
    if (end >= static_cast<unsigned long long>(n) && first + n <= history.size())
    {
        // In one piece of the ring: the pairs of samples split into lanes.
        const double* h = history.data() + first;
        for (int j = 0; j < pairs; j += 4)
        {
            const Pair a = double_pair::load(h + 2 * j), b = double_pair::load(h + 2 * j + 2);
            const Pair c = double_pair::load(h + 2 * j + 4), d = double_pair::load(h + 2 * j + 6);
            float_lanes::store(re + j,
                               spectral(double_pair::firstLanes(a, b), double_pair::firstLanes(c, d)));
            float_lanes::store(im + j,
                               spectral(double_pair::secondLanes(a, b), double_pair::secondLanes(c, d)));
        }
        return;
    }
    auto sample = [&](int j)
    {
        const unsigned long long back = static_cast<unsigned long long>(n - j);
        return end >= back ? spectral(history[(end - back) & historyMask]) : 0.0f;
    };
    for (int j = 0; j < pairs; ++j)
    {
        re[j] = sample(2 * j);
        im[j] = sample(2 * j + 1);
    }
}

void Convolver::transformFrame(const Fft& fft, int blocksAgo, int into) noexcept
{
    // The frame [block before, block] of the block that ended blocksAgo
    // blocks before the last input.
    splitFrame(written - static_cast<unsigned long long>(blocksAgo) * block, block, workRe.data(),
               workIm.data());
    fft.forward(workRe.data(), workIm.data());
    float* r = specRe.data() + static_cast<size_t>(into) * ConvolutionKernel::spectrumStride(maxBlock);
    float* i = specIm.data() + static_cast<size_t>(into) * ConvolutionKernel::spectrumStride(maxBlock);
    std::copy(workRe.begin(), workRe.begin() + block + 1, r);
    std::copy(workIm.begin(), workIm.begin() + block + 1, i);
}

void Convolver::computeTail(const ConvolutionKernel& k, float* out) noexcept
{
    const int parts = k.partitions();
    if (parts == 0)
    {
        std::fill(out, out + block, 0.0f);
        return;
    }
    float* ar = workRe.data();
    float* ai = workIm.data();
    std::fill(ar, ar + block + 1, 0.0f);
    std::fill(ai, ai + block + 1, 0.0f);
    // Partition p meets the block p blocks before the last: slots slot down
    // to 0, then from the ring's end.
    const std::ptrdiff_t stride = ConvolutionKernel::spectrumStride(maxBlock);
    for (int p = 0; p < parts;)
    {
        const int s = (slot - p + maxPartitions) % maxPartitions;
        const int run = std::min(parts - p, s + 1);
        loops.multiplyAdd(ar, ai, specRe.data() + s * stride, specIm.data() + s * stride, stride,
                          k.spectrumRe(p), k.spectrumIm(p), ConvolutionKernel::spectrumStride(block), run,
                          block + 1);
        p += run;
    }
    k.fft().inverse(ar, ai);
    unpackSecondHalf(ar, ai, block, out);
}

void Convolver::prime(const ConvolutionKernel& k, float* tail) noexcept
{
    block = k.block();
    pos = 0;
    // The first sample of the new grid is written at 0 and block, and the
    // head reads 1..block: 1..block-1 hold the inputs before it, oldest first.
    for (int j = 1; j < block; ++j)
    {
        const unsigned long long back = static_cast<unsigned long long>(block - j);
        line[j] = written >= back ? history[(written - back) & historyMask] : 0.0;
    }
    // Every slot, so that any kernel of this grid finds its past blocks.
    for (int p = maxPartitions - 1; p >= 0; --p)
        transformFrame(k.fft(), p, maxPartitions - 1 - p);
    slot = maxPartitions - 1;
    primed = true;
    computeTail(k, tail);
}

void Convolver::keepFar(bool keep) noexcept
{
    farKept = keep;
}

// The far grid's job for the block that just ended, in steps whose units
// are about one butterfly or one complex multiply-add each:
//   copy      the frame [block before, block] from the history, reordered
//   forward   its FFT's butterflies, in pieces
//   store     the split into bins (Fft), stored in the newest slot of the
//             far spectra
//   per channel with a kernel: products (partitions in pieces), merge and
//   reorder, the inverse FFT's butterflies, the second half into farPending.
// Every piece runs the same operations in the same order, wherever the
// pieces are cut, so the results are the same bits as in one go.
void Convolver::startFarJob() noexcept
{
    const bool needed = farKept || (current != nullptr && current->farPartitions() > 0) ||
                        (next != nullptr && next->farPartitions() > 0);
    jobEnd = written;
    jobAt = 0;
    frameBack = 0;
    if (!needed)
    {
        // Nothing uses the far grid: its spectra go stale, unless the block
        // was silence, whose spectrum is zero.
        if (silent >= static_cast<unsigned long long>(2 * farBlock))
        {
            farSlot = (farSlot + 1) % farRoom;
            const size_t at = static_cast<size_t>(farSlot) * ConvolutionKernel::spectrumStride(farBlock);
            std::fill(farSpecRe.begin() + at, farSpecRe.begin() + at + farBlock + 1, 0.0f);
            std::fill(farSpecIm.begin() + at, farSpecIm.begin() + at + farBlock + 1, 0.0f);
            farValid = std::min(farRoom, farValid + 1);
        }
        else
            farValid = 0;
        jobFor[0] = jobFor[1] = nullptr;
        jobLeft = 0;
        jobPhase = doneJob;
        return;
    }
    // Past blocks missing from the far spectra (the grid was not kept) are
    // transformed from the history, a few with each block.
    catchUp = std::min(catchUpRate, std::max(0, farRoom - 1 - farValid));
    const int valid = std::min(farRoom, farValid + 1 + catchUp);
    for (int ch = 0; ch < 2; ++ch)
    {
        const ConvolutionKernel* k = ch == channel ? current : next;
        jobFor[ch] = k != nullptr && k->farPartitions() > 0 && k->farPartitions() <= valid ? k : nullptr;
    }
    const long long n = 2 * farBlock;
    const long long transformUnits = n / 2 + farFft->butterflies() + farBlock;
    long long units = (1 + catchUp) * (transformUnits + farBlock / 2);
    for (const ConvolutionKernel* k : jobFor)
        if (k != nullptr)
            units +=
                static_cast<long long>(k->farPartitions()) * (farBlock + 1) + transformUnits + farBlock / 2;
    const long long pieces = farBlock / farSlice;
    jobPiece = (units + pieces - 1) / pieces;
    jobLeft = units;
    jobPhase = copyPhase;
}

void Convolver::farStep() noexcept
{
    if (farPos < farBlock)
    {
        farWork(jobPiece);
        return;
    }
    // The block's end: the job's results are the shares of the next block.
    farWork(std::numeric_limits<long long>::max());
    for (int ch = 0; ch < 2; ++ch)
    {
        std::swap(farReady[ch], farPending[ch]);
        readyFor[ch] = jobFor[ch];
    }
    farPos = 0;
    startFarJob();
}

// The job's products of channel ch, as many partitions as the units allow
// (at least one), in runs that do not wrap around the ring of slots; the
// units done.
long long Convolver::farProducts(int ch, long long units) noexcept
{
    const ConvolutionKernel* k = jobFor[ch];
    if (k == nullptr)
    {
        // No kernel in this channel, or no longer: a fade that ended may
        // drop it part-way through its products.
        jobAt = 0;
        jobPhase += 4;
        return 0;
    }
    float* ar = accRe[ch].data();
    float* ai = accIm[ch].data();
    if (jobAt == 0)
    {
        std::fill(ar, ar + farBlock + 1, 0.0f);
        std::fill(ai, ai + farBlock + 1, 0.0f);
    }
    const std::ptrdiff_t stride = ConvolutionKernel::spectrumStride(farBlock);
    const long long bins = farBlock + 1;
    long long done = 0;
    while (jobAt < k->farPartitions() && done < units)
    {
        const int s = (farSlot - jobAt + farRoom) % farRoom;
        const long long left = units - done; // up to the largest long long
        const long long affordable = std::max(1LL, left / bins + (left % bins != 0 ? 1 : 0));
        const int run = static_cast<int>(
            std::min<long long>({static_cast<long long>(k->farPartitions() - jobAt), s + 1LL, affordable}));
        loops.multiplyAdd(ar, ai, farSpecRe.data() + s * stride, farSpecIm.data() + s * stride, stride,
                          k->farSpectrumRe(jobAt), k->farSpectrumIm(jobAt), stride, run, farBlock + 1);
        jobAt += run;
        done += run * bins;
    }
    if (jobAt == k->farPartitions())
    {
        jobAt = 0;
        ++jobPhase;
    }
    return done;
}

void Convolver::farWork(long long units) noexcept
{
    const int n = 2 * farBlock;
    const Fft& fft = *farFft;
    while (units > 0 && jobPhase != doneJob)
    {
        const int ch = jobPhase >= productsPhase ? (jobPhase - productsPhase) / 4 : 0;
        const int phase =
            jobPhase >= productsPhase ? productsPhase + (jobPhase - productsPhase) % 4 : jobPhase;
        float* ar = accRe[ch].data();
        float* ai = accIm[ch].data();
        long long done = 0;
        switch (phase)
        {
        case copyPhase:
        {
            const unsigned long long back = static_cast<unsigned long long>(frameBack) * farBlock;
            if (jobEnd >= back)
                splitFrame(jobEnd - back, farBlock, frameRe.data(), frameIm.data());
            else
            {
                // A frame from before the first input: silence.
                std::fill(frameRe.begin(), frameRe.begin() + farBlock, 0.0f);
                std::fill(frameIm.begin(), frameIm.begin() + farBlock, 0.0f);
            }
            fft.reorder(frameRe.data(), frameIm.data());
            done = n / 2;
            ++jobPhase;
            break;
        }
        case forwardPhase:
        case inversePhase:
        {
            const bool forward = phase == forwardPhase;
            const int count = static_cast<int>(std::min<long long>(units, fft.butterflies() - jobAt));
            fft.butterfliesRange(forward ? frameRe.data() : ar, forward ? frameIm.data() : ai,
                                 forward ? -1.0 : 1.0, jobAt, jobAt + count);
            jobAt += count;
            done = count;
            if (jobAt == fft.butterflies())
            {
                jobAt = 0;
                ++jobPhase;
            }
            break;
        }
        case storePhase:
        {
            fft.split(frameRe.data(), frameIm.data());
            if (frameBack == 0)
                farSlot = (farSlot + 1) % farRoom;
            const size_t at = static_cast<size_t>((farSlot - frameBack + farRoom) % farRoom) *
                              ConvolutionKernel::spectrumStride(farBlock);
            std::copy(frameRe.begin(), frameRe.begin() + farBlock + 1, farSpecRe.begin() + at);
            std::copy(frameIm.begin(), frameIm.begin() + farBlock + 1, farSpecIm.begin() + at);
            farValid = std::min(farRoom, farValid + 1);
            done = farBlock + farBlock / 2;
            if (catchUp > 0)
            {
                // The next older block missing.
                --catchUp;
                frameBack = farValid;
                jobPhase = copyPhase;
            }
            else
                ++jobPhase;
            break;
        }
        case productsPhase:
            done = farProducts(ch, units);
            break;
        case mergePhase:
            fft.merge(ar, ai);
            fft.reorder(ar, ai);
            done = n / 2 + farBlock;
            ++jobPhase;
            break;
        default: // outputPhase
            unpackSecondHalf(ar, ai, farBlock, farPending[ch].data());
            done = farBlock / 2;
            ++jobPhase;
            break;
        }
        units -= done;
        jobLeft -= done;
    }
}
