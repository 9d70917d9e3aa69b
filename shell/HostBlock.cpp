#include "shell/HostBlock.h"

#include <cmath>

#include "shell/ZRV4Effect.h"

bool HostBlock::setParameter(uint32_t id, double value, float (*convert)(int32_t, double), float& taken)
{
    if (!ParameterTable::isValidId(id))
        return false;
    const int32_t index = static_cast<int32_t>(id);
    if (!std::isfinite(value))
    {
        core.setParameter(index, static_cast<float>(value));
        return false;
    }
    taken = convert(index, value);
    core.setParameter(index, taken);
    return true;
}

void HostBlock::run(const BlockBuffers<float>& audio, int32_t start, int32_t frames) noexcept
{
    runMono(audio, start, frames, scratchIn32, scratchOut32);
}

void HostBlock::run(const BlockBuffers<double>& audio, int32_t start, int32_t frames) noexcept
{
    runMono(audio, start, frames, scratchIn64, scratchOut64);
}

template <typename T>
void HostBlock::runMono(const BlockBuffers<T>& audio, int32_t start, int32_t frames, T* copy,
                        T* discard) noexcept
{
    const T* const* in = audio.in;
    T* const* out = audio.out;
    if (!audio.monoIn && !audio.monoOut)
    {
        core.process(in[0] + start, in[1] + start, out[0] + start, out[1] + start, frames);
        return;
    }
    // A mono input feeds both sides; the copy keeps it whole when the host
    // processes in place.
    for (int32_t done = 0; done < frames;)
    {
        const int32_t n = std::min(frames - done, scratchFrames);
        const T* in0 = in[0] + start + done;
        const T* in1 = in0;
        if (audio.monoIn)
        {
            std::copy(in0, in0 + n, copy);
            in1 = copy;
        }
        else
            in1 = in[1] + start + done;
        T* out1 = audio.monoOut ? discard : out[1] + start + done;
        core.process(in0, in1, out[0] + start + done, out1, n);
        done += n;
    }
}
