// Convolution of one signal with a ConvolutionKernel, sample by sample and
// without delay: the kernel's head is applied directly, its partitions by
// uniformly partitioned overlap-save FFT convolution, whose product for the
// next `block` outputs is ready when the current input block is complete. Any
// host block size works, since nothing waits for a host block. The head and
// the input history are double; the partitions' spectra and FFTs are single
// precision (see Fft), their share added to the head's in double.
//
// A kernel's far partitions (ConvolutionKernel) come from a second grid of
// farBlock samples, whose work for one block (an FFT of the input, the
// spectral products, an inverse FFT per kernel) is spread evenly over the
// next block, in pieces every farSlice samples, so that no call carries it
// whole. The spectra of the input on that grid are kept while a kernel or
// the owner (keepFar) wants them: a kernel with far partitions then needs
// no rebuilding of the past when it comes in. Its far share is ready at the
// second far block start after it came; a crossfade to it waits until then
// (at most two far blocks, or longer while the past spectra are made again:
// keepFar), and a kernel set at once plays without its far share until
// then (exact when the input before was silence, as after clear()).
//
// The input history is kept for the kernel in use and for a second one that
// it crossfades to: both hear the same past, so the new sound is exact from
// its first sample. A null kernel passes the input through; while one is in
// use only the time history (and the far spectra) is kept, and the spectra
// of the first grid are rebuilt from it when a kernel comes in.
//
// All storage is sized by the constructor for the largest kernel geometry
// the owner will hand over; processing allocates nothing. Kernels are owned
// elsewhere and must outlive their use here: until neither kernel() nor
// incoming() returns them.
#pragma once

#include <memory>
#include <vector>

#include "cabinet/ConvolutionKernel.h"
#include "cabinet/ConvolverLoops.h"
#include "cabinet/Fft.h"

class Convolver
{
  public:
    // Room for kernels of block <= maxBlock and partitions <= maxPartitions,
    // and far partitions of farBlock (0: none) up to farPartitions.
    Convolver(int maxBlock, int maxPartitions, int farBlock = 0, int farPartitions = 0);
    ~Convolver();

    bool fits(const ConvolutionKernel* kernel) const noexcept;
    int partitionRoom() const noexcept { return maxPartitions; }
    // Past inputs it can keep (history, spectra, far grid) with a margin for
    // the work under way: after more silent inputs than this, all it holds
    // is zero.
    unsigned long long keptInputs() const noexcept
    {
        return (static_cast<unsigned long long>(maxPartitions) + 4) *
                   static_cast<unsigned long long>(maxBlock) +
               (static_cast<unsigned long long>(farRoom) + 4) * static_cast<unsigned long long>(farBlock);
    }

    // Takes over another convolver's kernels, fade and input as far as both
    // hold it, without allocating: how the audio thread moves to convolvers
    // of another size, made elsewhere. This convolver must be fresh from its
    // constructor; input older than `from` held counts as silence.
    void adopt(const Convolver& from) noexcept;

    // The kernel heard from the next sample on, at once (null: the input).
    // A kernel that does not fit counts as null.
    void setKernel(const ConvolutionKernel* kernel) noexcept;
    // Crossfades from the kernel in use to `kernel` over `frames` samples,
    // from the sample its far share is ready. Kernels of different block
    // sizes (another rate) switch at once. A fade not yet started is
    // redirected; one under way is ended at once first.
    void fadeTo(const ConvolutionKernel* kernel, int frames) noexcept;
    bool isFading() const noexcept { return fading || waiting; }
    // A fade has played at least one sample.
    bool fadeStarted() const noexcept { return fading && share > 0.0; }
    const ConvolutionKernel* kernel() const noexcept { return current; }
    const ConvolutionKernel* incoming() const noexcept { return next; }

    // Input samples in a row, up to the last, that were exactly zero (the
    // history before the first input and after clear() counts as silence):
    // once it exceeds the longest kernel's length plus three of its largest
    // blocks, every output is exactly zero, or the input itself when no
    // kernel plays.
    unsigned long long silentInputs() const noexcept { return silent; }
    static constexpr unsigned long long allSilent = 1ULL << 62;

    // Forgets the input heard so far.
    void clear() noexcept;

    // Whether the far grid's input spectra are kept while no kernel in use
    // or coming has far partitions (its FFTs then cost time for nothing
    // heard). When they were not kept, a kernel with far partitions waits
    // until they have been made again from the history, catchUpRate far
    // blocks of the past with each far block.
    void keepFar(bool keep) noexcept;
    static constexpr int catchUpRate = 3;

    double process(double x) noexcept
    {
        // A NaN or an infinity would stay in the spectra for the length of
        // the response: it is heard as silence (the engine recovers by itself).
        const double heard = x - x == 0.0 ? x : 0.0;
        history[written & historyMask] = heard;
        ++written;
        silent = heard == 0.0 ? silent + 1 : 0;
        if (waiting && nextReady())
        {
            waiting = false;
            fading = true;
        }
        double y = x;
        if (current != nullptr || fading || waiting)
        {
            line[pos] = heard;
            line[pos + block] = heard;
            y = fading               ? processFading(heard)
                : current != nullptr ? output(*current, tailCurrent, channel)
                                     : x;
            if (++pos == block)
                endBlock();
        }
        if (farBlock > 0 && ++farPos % farSlice == 0)
            farStep();
        return y;
    }

  private:
    // The taps lie aligned (the block is a multiple of 8).
    double head(const ConvolutionKernel& k) const noexcept
    {
        return loops.dot(k.headReversed(), line.data() + pos + 1, block);
    }
    // The head in double, the partitions' single-precision shares added.
    double output(const ConvolutionKernel& k, const std::vector<float>& tail, int ch) const noexcept
    {
        const double farShare = readyFor[ch] == &k ? farReady[ch][farPos] : 0.0f;
        return head(k) + tail[pos] + farShare;
    }
    // The far share of `next` is ready for this far block and the next.
    bool nextReady() const noexcept;
    // Ends a fade under way at once: the kernel faded to is the one in use.
    void endFade() noexcept;
    // Forgets far results of kernels no longer in use or coming.
    void dropStale() noexcept;
    // A piece of the far grid's work; at a far block's end, its results.
    void farStep() noexcept;
    void farWork(long long units) noexcept;
    long long farProducts(int ch, long long units) noexcept;
    void startFarJob() noexcept;
    double processFading(double x) noexcept;
    void endBlock() noexcept;
    // Rebuilds the line, the spectra of past blocks and the tail of the
    // coming block from the time history, on k's grid starting now.
    void prime(const ConvolutionKernel& k, float* tail) noexcept;
    // The 2 `pairs` inputs before input count `end` (those before the first
    // input are silence), even ones into re, odd ones into im: an FFT frame,
    // in single precision (see spectral()).
    void splitFrame(unsigned long long end, int pairs, float* re, float* im) const noexcept;
    // The spectrum of the frame that ends `blocksAgo` blocks before now, into
    // slot `into`.
    void transformFrame(const Fft& fft, int blocksAgo, int into) noexcept;
    // The partitions' share of the next `block` outputs.
    void computeTail(const ConvolutionKernel& k, float* out) noexcept;

    // Capacity.
    int maxBlock, maxPartitions;
    // The inner loops this processor runs fastest, chosen once here.
    const ConvolverLoops& loops;

    // The kernels.
    const ConvolutionKernel* current = nullptr;
    const ConvolutionKernel* next = nullptr;
    bool fading = false;
    double share = 0.0, step = 0.0;

    // State.
    std::vector<double> history; // every input, a power-of-two ring
    unsigned long long written = 0;
    unsigned historyMask = 0;
    int block = 0;            // grid of the spectra (0: none kept)
    int pos = 0;              // samples of the current block heard
    bool primed = false;      // the spectra follow the input
    std::vector<double> line; // the last block twice, for the head's dot product
    // The spectral domain is single precision (see Fft): the partitions'
    // shares of the coming block, the spectra of past blocks, a work frame.
    std::vector<float> tailCurrent, tailNext;
    std::vector<float> specRe, specIm;     // one slot per past block
    int slot = 0;                          // slot of the last complete block
    std::vector<float> workRe, workIm;     // one FFT frame
    unsigned long long silent = allSilent; // zero inputs in a row

    // The far grid: capacity.
    int farBlock = 0, farRoom = 0;
    static constexpr int farSlice = 16;
    std::unique_ptr<Fft> farFft;
    // The far grid: kernels. Channel `channel` serves the kernel in use, the
    // other one the kernel faded to.
    bool waiting = false; // `next` waits for its far share
    int channel = 0;
    const ConvolutionKernel* readyFor[2] = {nullptr, nullptr}; // whose share farReady holds
    const ConvolutionKernel* jobFor[2] = {nullptr, nullptr};   // whose share the job computes
    // The far grid: state.
    bool farKept = false;
    int farValid = 0;                         // newest far spectra that follow the input
    int farPos = 0;                           // samples of the current far block heard
    std::vector<float> farSpecRe, farSpecIm; // one slot per past far block
    int farSlot = 0;                         // slot of the last complete far block
    std::vector<float> frameRe, frameIm;     // the job's input frame
    std::vector<float> accRe[2], accIm[2];   // the job's products, per channel
    std::vector<float> farReady[2], farPending[2];
    // The job: the input count at the end of its frame, its step, the
    // position within it, its units left and the units each piece does.
    unsigned long long jobEnd = 0;
    int jobPhase = 0, jobAt = 0;
    int frameBack = 0; // the frame transformed, in far blocks before jobEnd
    int catchUp = 0;   // older frames still to transform
    long long jobLeft = 0, jobPiece = 0;
};
