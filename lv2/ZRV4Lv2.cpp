// The LV2 plug-in: lv2_descriptor and the instance around the effect core.
// run() hands the core every control port that changed since the last
// block, through the port value mapping, before it processes the block; the
// latency port reports the core's delay, and the meter ports its peaks, held
// (MeterHold) so that the UI, which the host feeds at its own rate, sees each.
//
// The cabinet file is a patch:Parameter (an atom:Path): a patch:Set on the
// control port has the host's worker thread load it into the core. Each
// patch:Set, and a patch:Get, is answered on the notify port with the file
// in use, so that a UI sees a refused file by the answer naming another (an
// empty path for none), the reason told just before it. The state keeps the
// file's path, made portable by the host's map-path feature, and the
// response's samples beside it: restored, the file plays where it still
// holds them, else the samples do.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/core/lv2_util.h>
#include <lv2/log/log.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include "files/CabinetNews.h"
#include "lv2/Lv2CabinetPatch.h"
#include "lv2/Lv2Ports.h"
#include "lv2/Lv2Uris.h"
#include "shell/HostCall.h"
#include "shell/ZRV4Effect.h"

namespace
{

// The host's form of a path (abstract: relative to its session, say) or
// back (absolute), where the host maps paths; the path as it is otherwise.
std::string mappedPath(const LV2_Feature* const* features, const char* path, bool abstract)
{
    const auto* map = static_cast<const LV2_State_Map_Path*>(lv2_features_data(features, LV2_STATE__mapPath));
    const auto* freePath =
        static_cast<const LV2_State_Free_Path*>(lv2_features_data(features, LV2_STATE__freePath));
    char* mapped = map == nullptr ? nullptr
                   : abstract     ? map->abstract_path(map->handle, path)
                                  : map->absolute_path(map->handle, path);
    if (mapped == nullptr)
        return path;
    const std::string result = mapped;
    if (freePath != nullptr)
        freePath->free_path(freePath->handle, mapped);
    else
        std::free(mapped);
    return result;
}

class Instance
{
  public:
    Instance(double rate, const LV2_Feature* const* features)
        : map(static_cast<const LV2_URID_Map*>(lv2_features_data(features, LV2_URID__map))),
          schedule(static_cast<const LV2_Worker_Schedule*>(lv2_features_data(features, LV2_WORKER__schedule)))
    {
        effect.setSampleRate(rate);
        meterHold.setRate(rate);
        if (map == nullptr)
            return;
        log = static_cast<const LV2_Log_Log*>(lv2_features_data(features, LV2_LOG__log));
        patch = Lv2CabinetPatch(*map);
        cabinetResponse = map->map(map->handle, ZRV4_LV2_CABINET_RESPONSE_URI);
    }

    void connectPort(uint32_t port, void* data)
    {
        if (port == Lv2Ports::audioInLeft || port == Lv2Ports::audioInRight)
            audioIn[port - Lv2Ports::audioInLeft] = static_cast<const float*>(data);
        else if (port == Lv2Ports::audioOutLeft || port == Lv2Ports::audioOutRight)
            audioOut[port - Lv2Ports::audioOutLeft] = static_cast<float*>(data);
        else if (Lv2Ports::parameterOf(port) >= 0)
            controls[Lv2Ports::parameterOf(port)] = static_cast<const float*>(data);
        else if (port == Lv2Ports::latency)
            latency = static_cast<float*>(data);
        else if (port == Lv2Ports::gateClosed)
            gateClosed = static_cast<float*>(data);
        else if (port >= Lv2Ports::inputPeak && port <= Lv2Ports::clipped)
            meters[port - Lv2Ports::inputPeak] = static_cast<float*>(data);
        else if (port == Lv2Ports::atomControl)
            atomControl = static_cast<const LV2_Atom_Sequence*>(data);
        else if (port == Lv2Ports::atomNotify)
            atomNotify = static_cast<LV2_Atom_Sequence*>(data);
    }

    void activate() { effect.resume(); }

    void run(uint32_t frames)
    {
        // Plugin Mode before Enabled, as the effect's program order has them.
        for (int32_t i = 0; i < kNumParameters; ++i)
        {
            if (controls[i] == nullptr)
                continue;
            // Compared bit for bit, so that a NaN a host leaves in a port is
            // not taken as a change each block.
            uint32_t bits;
            std::memcpy(&bits, controls[i], sizeof bits);
            if (seenAny && bits == seen[i])
                continue;
            seen[i] = bits;
            const float p = *controls[i];
            // A non-finite value goes to the core as it is, which ignores it.
            effect.setParameter(i, std::isfinite(p) ? Lv2Ports::parameterValue(i, p) : p);
        }
        seenAny = true;
        if (map != nullptr && atomControl != nullptr)
            readMessages();
        if (audioIn[0] && audioIn[1] && audioOut[0] && audioOut[1])
        {
            // The core counts frames in int32_t: a longer run goes in pieces.
            uint32_t done = 0;
            do
            {
                const uint32_t n = frames - done < (1u << 30) ? frames - done : (1u << 30);
                effect.process(audioIn[0] + done, audioIn[1] + done, audioOut[0] + done, audioOut[1] + done,
                               static_cast<int32_t>(n));
                done += n;
            } while (done < frames);
        }
        if (latency != nullptr)
            *latency = static_cast<float>(effect.latencySamples());
        if (gateClosed != nullptr)
            *gateClosed = effect.gateClosed() ? 1.0f : 0.0f;
        meterHold.add(effect.takeMeterPeaks(), frames);
        const MeterPeaks held = meterHold.held();
        const float meterValues[3] = {held.input, held.output, held.clipped ? 1.0f : 0.0f};
        for (int m = 0; m < 3; ++m)
            if (meters[m] != nullptr)
                *meters[m] = meterValues[m];
        if (map != nullptr && atomNotify != nullptr)
            writeNews();
    }

    // Worker thread: loads the file, and answers with the file taken or the
    // reason it was refused.
    LV2_Worker_Status work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle to, uint32_t size,
                           const void* data)
    {
        CabinetNews::Answer answer;
        std::string message;
        const bool asked = CabinetNews::load(file, data, size, answer, message);
        report(message);
        if (asked)
            respond(to, answer.size, answer.bytes);
        return asked ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_UNKNOWN;
    }

    // Audio thread: the worker's answer.
    LV2_Worker_Status workResponse(uint32_t size, const void* data)
    {
        return news.answer(data, size) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_UNKNOWN;
    }

    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle to, uint32_t,
                          const LV2_Feature* const* features)
    {
        std::string path;
        std::vector<uint8_t> samples;
        if (map == nullptr || !file.saved(path, samples))
            return LV2_STATE_SUCCESS;
        const std::string stored = mappedPath(features, path.c_str(), true);
        const uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        const LV2_State_Status status =
            store(to, patch.cabinetFile, stored.c_str(), stored.size() + 1, patch.forge.Path, flags);
        return status != LV2_STATE_SUCCESS
                   ? status
                   : store(to, cabinetResponse, samples.data(), samples.size(), patch.forge.Chunk, flags);
    }

    // Not while the plug-in runs: the file is loaded here, and a state
    // without one removes the response.
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle from, uint32_t,
                             const LV2_Feature* const* features)
    {
        if (map == nullptr)
            return LV2_STATE_SUCCESS;
        size_t size = 0;
        uint32_t type = 0, flags = 0;
        const char* stored =
            static_cast<const char*>(retrieve(from, patch.cabinetFile, &size, &type, &flags));
        if (stored == nullptr || type != patch.forge.Path || size == 0 || stored[size - 1] != '\0')
        {
            file.clear();
            news.playing("");
            return LV2_STATE_SUCCESS;
        }
        // The samples saved beside the path; none in a state saved before they were kept.
        const void* samples = retrieve(from, cabinetResponse, &size, &type, &flags);
        const std::string path = mappedPath(features, stored, false);
        std::string message;
        if (path.size() < CabinetNews::pathRoom &&
            file.restore(path, type == patch.forge.Chunk ? static_cast<const uint8_t*>(samples) : nullptr,
                         size, message))
            news.playing(path);
        else
            news.ask();
        report(message);
        return LV2_STATE_SUCCESS;
    }

  private:
    void report(const std::string& message) const
    {
        if (message.empty())
            return;
        if (log != nullptr)
            log->printf(log->handle, map->map(map->handle, LV2_LOG__Error), "ZRV4: %s\n", message.c_str());
        else
            std::fprintf(stderr, "ZRV4: %s\n", message.c_str());
    }

    // The patch messages of the control port: a patch:Set of the cabinet
    // file is handed to the worker (the path copied, no allocation), a
    // patch:Get asks for the file in use. A patch:Set that cannot be handed
    // on is answered at once with the file in use.
    void readMessages()
    {
        LV2_ATOM_SEQUENCE_FOREACH(atomControl, ev)
        {
            const LV2_Atom* value = nullptr;
            if (patch.read(&ev->body, patch.patchGet, patch.cabinetFile, true, &value))
                news.ask();
            else if (patch.read(&ev->body, patch.patchSet, patch.cabinetFile, false, &value))
            {
                // The path with its NUL, as the worker takes it.
                const char* path = patch.text(value, patch.forge.Path, CabinetNews::pathRoom);
                if (path == nullptr || path[0] == '\0' || schedule == nullptr ||
                    schedule->schedule_work(schedule->handle, value->size, path) != LV2_WORKER_SUCCESS)
                    news.ask();
            }
        }
    }

    // Tells the host what is due, as patch:Sets on the notify port.
    void writeNews()
    {
        LV2_Atom_Forge* forge = &patch.forge;
        lv2_atom_forge_set_buffer(forge, reinterpret_cast<uint8_t*>(atomNotify),
                                  sizeof(LV2_Atom) + atomNotify->atom.size);
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head(forge, &sequence, 0);
        if (const char* reason = news.reasonToTell())
        {
            lv2_atom_forge_frame_time(forge, 0);
            patch.writeRefusal(reason);
        }
        if (const char* path = news.pathToTell())
        {
            lv2_atom_forge_frame_time(forge, 0);
            patch.writePath(path);
        }
        lv2_atom_forge_pop(forge, &sequence);
        news.told();
    }

    ZRV4Effect effect;
    const float* audioIn[2] = {};
    float* audioOut[2] = {};
    const float* controls[kNumParameters] = {};
    float* latency = nullptr;
    float* gateClosed = nullptr;
    float* meters[3] = {}; // input peak, output peak, clip
    MeterHold meterHold;
    uint32_t seen[kNumParameters] = {};
    bool seenAny = false;

    // The cabinet file, where the host maps URIs.
    const LV2_URID_Map* map;
    const LV2_Worker_Schedule* schedule;
    const LV2_Log_Log* log = nullptr;
    Lv2CabinetPatch patch;
    LV2_URID cabinetResponse = 0;
    const LV2_Atom_Sequence* atomControl = nullptr;
    LV2_Atom_Sequence* atomNotify = nullptr;
    CabinetNews news;         // audio side
    CabinetFile file{effect}; // worker and state side
};

Instance* instanceOf(LV2_Handle handle)
{
    return static_cast<Instance*>(handle);
}
template <auto method> constexpr auto forward = HostCall<&instanceOf, method>;

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features)
{
    return ZRV4Effect::isAcceptableSampleRate(rate) ? new (std::nothrow) Instance(rate, features) : nullptr;
}

void cleanup(LV2_Handle handle)
{
    delete instanceOf(handle);
}

const void* extensionData(const char* uri)
{
    static const LV2_Worker_Interface worker = {forward<&Instance::work>, forward<&Instance::workResponse>,
                                                nullptr};
    static const LV2_State_Interface state = {forward<&Instance::save>, forward<&Instance::restore>};
    static const NamedTable interfaces[] = {{LV2_WORKER__interface, &worker}, {LV2_STATE__interface, &state}};
    return tableNamed(uri, interfaces);
}

const LV2_Descriptor descriptor = {
    ZRV4_LV2_URI,
    instantiate,
    forward<&Instance::connectPort>,
    forward<&Instance::activate>,
    forward<&Instance::run>,
    nullptr,
    cleanup,
    extensionData,
};

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
