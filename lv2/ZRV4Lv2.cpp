// The LV2 plug-in: lv2_descriptor and the instance around the effect core.
// run() hands every control port that changed since the last block to the
// core, through the port-value mapping, before the core processes the block;
// the latency port reports the core's delay for the factor in force, and
// the meter ports the core's peaks, each held for a tenth of a second or
// more so that the UI, which the host feeds at its own rate, sees every one.
//
// The cabinet file is a patch:Parameter (an atom:Path): a patch:Set on the
// control port schedules its loading on the host's worker thread, which
// reads and prepares the response and hands it to the core; the file in use
// is announced on the notify port (also on a patch:Get), and kept in the
// plug-in's state as a path that the host's map-path feature makes portable,
// with the response's samples beside it: restored, the file plays where it
// still holds them, else the samples do.
// Every patch:Set is answered with the file in use, so a UI sees a refused
// file by the answer naming another (an empty path when none is in use);
// the reason for a refusal comes just before it, for the UI to show.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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

#include "files/CabinetFile.h"
#include "lv2/Lv2CabinetPatch.h"
#include "lv2/Lv2Ports.h"
#include "lv2/Lv2Uris.h"
#include "shell/HostCall.h"
#include "shell/HostText.h"
#include "shell/ZRV4Effect.h"

namespace
{

// The longest path taken, with its NUL.
constexpr size_t pathRoom = 4096;
// The longest reason for a refusal told to a UI, with its NUL.
constexpr size_t refusalRoom = 512;

// The meter ports' values: the largest peaks and any clip of the windows
// in progress and before, so that each block's stay on the ports for one
// to two windows.
class MeterHold
{
  public:
    void setRate(double rate) { window = std::max(1u, static_cast<uint32_t>(rate / 10.0)); }

    void add(const MeterPeaks& p, uint32_t frames)
    {
        current = current.with(p);
        elapsed += frames;
        if (elapsed >= window)
        {
            previous = current;
            current = MeterPeaks{};
            elapsed = 0;
        }
    }

    MeterPeaks held() const { return previous.with(current); }

  private:
    uint32_t window = 4800;
    uint32_t elapsed = 0;
    MeterPeaks current, previous;
};

struct Instance
{
    ZRV4Effect effect;
    const float* audioIn[2] = {};
    float* audioOut[2] = {};
    const float* controls[kNumParameters] = {};
    float* latency = nullptr;
    float* gateClosed = nullptr;
    float* meters[3] = {}; // input peak, output peak, clip
    MeterHold meterHold;
    // The port values last handed to the core, compared bit for bit, so
    // that a NaN a host leaves in a port is not taken as a change each block.
    uint32_t seen[kNumParameters] = {};
    bool seenAny = false;

    // The cabinet file, where the host maps URIs.
    const LV2_URID_Map* map = nullptr;
    const LV2_Worker_Schedule* schedule = nullptr;
    const LV2_Log_Log* log = nullptr;
    Lv2CabinetPatch patch;
    LV2_URID atomChunk = 0, cabinetResponse = 0;
    LV2_Atom_Forge forge;
    const LV2_Atom_Sequence* atomControl = nullptr;
    LV2_Atom_Sequence* atomNotify = nullptr;
    // Audio side: the file in use, to announce.
    char shownPath[pathRoom] = {};
    bool announce = false;
    char refusal[refusalRoom] = {};
    bool tellRefusal = false;
    // Worker and state side: the file in use.
    CabinetFile file{effect};

    void report(const std::string& message)
    {
        if (log != nullptr)
            log->printf(log->handle, map->map(map->handle, LV2_LOG__Error), "ZRV4: %s\n", message.c_str());
        else
            std::fprintf(stderr, "ZRV4: %s\n", message.c_str());
    }

    // Reads and prepares a file, off the audio thread; false (and reported,
    // the reason in `reason`) for one refused, which leaves the cabinet as
    // it was.
    bool load(const char* path, std::string* reason = nullptr)
    {
#if ZRV4_WITH_IR_FILES
        std::string message;
        const bool taken = file.load(path, message);
#else
        const std::string message = std::string("this build reads no impulse response files: ") + path;
        const bool taken = false;
#endif
        if (!message.empty())
            report(message);
        if (!taken && reason != nullptr)
            *reason = message;
        return taken;
    }

    // A saved session's file, or the samples saved with it (null for none).
    bool restore(const char* path, const uint8_t* samples, size_t size)
    {
#if ZRV4_WITH_IR_FILES
        std::string message;
        const bool taken = file.restore(path, samples, size, message);
        if (!message.empty())
            report(message);
        return taken;
#else
        (void)samples;
        (void)size;
        return load(path);
#endif
    }
};

uint32_t bitsOf(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features)
{
    if (!ZRV4Effect::isAcceptableSampleRate(rate))
        return nullptr;
    Instance* instance = new (std::nothrow) Instance;
    if (instance == nullptr)
        return nullptr;
    instance->effect.setSampleRate(rate);
    instance->meterHold.setRate(rate);
    instance->map = static_cast<const LV2_URID_Map*>(lv2_features_data(features, LV2_URID__map));
    instance->schedule =
        static_cast<const LV2_Worker_Schedule*>(lv2_features_data(features, LV2_WORKER__schedule));
    if (instance->map != nullptr)
    {
        instance->log = static_cast<const LV2_Log_Log*>(lv2_features_data(features, LV2_LOG__log));
        instance->patch = Lv2CabinetPatch(*instance->map);
        instance->atomChunk = instance->map->map(instance->map->handle, LV2_ATOM__Chunk);
        instance->cabinetResponse = instance->map->map(instance->map->handle, ZRV4_LV2_CABINET_RESPONSE_URI);
        lv2_atom_forge_init(&instance->forge, const_cast<LV2_URID_Map*>(instance->map));
    }
    return instance;
}

void connectPort(LV2_Handle handle, uint32_t port, void* data)
{
    Instance* self = static_cast<Instance*>(handle);
    if (port == Lv2Ports::audioInLeft || port == Lv2Ports::audioInRight)
        self->audioIn[port - Lv2Ports::audioInLeft] = static_cast<const float*>(data);
    else if (port == Lv2Ports::audioOutLeft || port == Lv2Ports::audioOutRight)
        self->audioOut[port - Lv2Ports::audioOutLeft] = static_cast<float*>(data);
    else if (Lv2Ports::parameterOf(port) >= 0)
        self->controls[Lv2Ports::parameterOf(port)] = static_cast<const float*>(data);
    else if (port == Lv2Ports::latency)
        self->latency = static_cast<float*>(data);
    else if (port == Lv2Ports::gateClosed)
        self->gateClosed = static_cast<float*>(data);
    else if (port >= Lv2Ports::inputPeak && port <= Lv2Ports::clipped)
        self->meters[port - Lv2Ports::inputPeak] = static_cast<float*>(data);
    else if (port == Lv2Ports::atomControl)
        self->atomControl = static_cast<const LV2_Atom_Sequence*>(data);
    else if (port == Lv2Ports::atomNotify)
        self->atomNotify = static_cast<LV2_Atom_Sequence*>(data);
}

// The patch messages of the control port: a patch:Set of the cabinet file is
// handed to the worker (the path copied, no allocation), a patch:Get asks
// for the file in use. A patch:Set that cannot be handed on is answered at
// once with the file in use.
void readMessages(Instance* self)
{
    LV2_ATOM_SEQUENCE_FOREACH(self->atomControl, ev)
    {
        const LV2_Atom* value = nullptr;
        if (self->patch.read(&ev->body, self->patch.patchGet, true, &value))
            self->announce = true;
        else if (self->patch.read(&ev->body, self->patch.patchSet, false, &value))
        {
            // The path with its NUL, as the worker takes it.
            const char* path = self->patch.path(value, pathRoom);
            if (path == nullptr || path[0] == '\0' || self->schedule == nullptr ||
                self->schedule->schedule_work(self->schedule->handle, value->size, path) !=
                    LV2_WORKER_SUCCESS)
                self->announce = true;
        }
    }
}

// Tells the host the file in use, as a patch:Set on the notify port.
void writeAnnouncement(Instance* self)
{
    LV2_Atom_Forge* forge = &self->forge;
    const uint32_t capacity = self->atomNotify->atom.size;
    lv2_atom_forge_set_buffer(forge, reinterpret_cast<uint8_t*>(self->atomNotify),
                              sizeof(LV2_Atom) + capacity);
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head(forge, &sequence, 0);
    if (self->tellRefusal)
    {
        lv2_atom_forge_frame_time(forge, 0);
        self->patch.writeRefusal(forge, self->refusal, static_cast<uint32_t>(std::strlen(self->refusal)));
    }
    if (self->announce)
    {
        lv2_atom_forge_frame_time(forge, 0);
        self->patch.write(forge, self->shownPath, static_cast<uint32_t>(std::strlen(self->shownPath)));
    }
    lv2_atom_forge_pop(forge, &sequence);
    self->announce = self->tellRefusal = false;
}

void activate(LV2_Handle handle)
{
    static_cast<Instance*>(handle)->effect.resume();
}

void run(LV2_Handle handle, uint32_t frames)
{
    Instance* self = static_cast<Instance*>(handle);
    // Plugin Mode before Enabled, as the effect's program order has them.
    for (int32_t i = 0; i < kNumParameters; ++i)
    {
        if (self->controls[i] == nullptr)
            continue;
        const float p = *self->controls[i];
        if (self->seenAny && bitsOf(p) == self->seen[i])
            continue;
        self->seen[i] = bitsOf(p);
        // A non-finite value goes to the core as it is, which ignores it.
        self->effect.setParameter(i, std::isfinite(p) ? Lv2Ports::parameterValue(i, p) : p);
    }
    self->seenAny = true;
    if (self->map != nullptr && self->atomControl != nullptr)
        readMessages(self);

    if (self->audioIn[0] && self->audioIn[1] && self->audioOut[0] && self->audioOut[1])
    {
        // The core counts frames in int32_t: a longer run goes in pieces.
        uint32_t done = 0;
        do
        {
            const uint32_t n = frames - done < (1u << 30) ? frames - done : (1u << 30);
            self->effect.process(self->audioIn[0] + done, self->audioIn[1] + done, self->audioOut[0] + done,
                                 self->audioOut[1] + done, static_cast<int32_t>(n));
            done += n;
        } while (done < frames);
    }
    if (self->latency != nullptr)
        *self->latency = static_cast<float>(self->effect.latencySamples());
    if (self->gateClosed != nullptr)
        *self->gateClosed = self->effect.gateClosed() ? 1.0f : 0.0f;
    self->meterHold.add(self->effect.takeMeterPeaks(), frames);
    const MeterPeaks held = self->meterHold.held();
    const float meterValues[3] = {held.input, held.output, held.clipped ? 1.0f : 0.0f};
    for (int m = 0; m < 3; ++m)
        if (self->meters[m] != nullptr)
            *self->meters[m] = meterValues[m];
    if (self->map != nullptr && self->atomNotify != nullptr)
        writeAnnouncement(self);
}

// Worker thread: loads the file. The response carries a file taken, or for
// one refused a NUL and the reason, which has the reason told and the file
// in use announced again.
LV2_Worker_Status work(LV2_Handle handle, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle to,
                       uint32_t size, const void* data)
{
    Instance* self = static_cast<Instance*>(handle);
    const char* path = static_cast<const char*>(data);
    if (size == 0 || size > pathRoom || path[size - 1] != '\0')
        return LV2_WORKER_ERR_UNKNOWN;
    std::string reason;
    if (self->load(path, &reason))
    {
        respond(to, size, path);
        return LV2_WORKER_SUCCESS;
    }
    // A NUL, then the reason cut to fit the audio side's room.
    char answer[1 + refusalRoom] = {};
    HostText::copy(answer + 1, reason.c_str(), refusalRoom - 1);
    respond(to, static_cast<uint32_t>(std::strlen(answer + 1) + 2), answer);
    return LV2_WORKER_SUCCESS;
}

// Audio thread: the file now in use.
LV2_Worker_Status workResponse(LV2_Handle handle, uint32_t size, const void* data)
{
    Instance* self = static_cast<Instance*>(handle);
    if (size == 0 || size > pathRoom)
        return LV2_WORKER_ERR_UNKNOWN;
    const char* text = static_cast<const char*>(data);
    if (size > 1 && text[0] == '\0' && size - 1 <= refusalRoom)
    {
        std::memcpy(self->refusal, text + 1, size - 1);
        self->refusal[size - 2] = '\0';
        self->tellRefusal = true;
    }
    else if (size > 1)
    {
        std::memcpy(self->shownPath, data, size);
        self->shownPath[size - 1] = '\0';
    }
    self->announce = true;
    return LV2_WORKER_SUCCESS;
}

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

LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle to, uint32_t,
                      const LV2_Feature* const* features)
{
    Instance* self = static_cast<Instance*>(handle);
    std::string path;
    std::vector<uint8_t> samples;
    if (self->map == nullptr || !self->file.saved(path, samples))
        return LV2_STATE_SUCCESS;
    const std::string stored = mappedPath(features, path.c_str(), true);
    const uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    const LV2_State_Status status =
        store(to, self->patch.cabinetFile, stored.c_str(), stored.size() + 1, self->patch.atomPath, flags);
    return status != LV2_STATE_SUCCESS
               ? status
               : store(to, self->cabinetResponse, samples.data(), samples.size(), self->atomChunk, flags);
}

// Not while the plug-in runs: the file is loaded here, and a state without
// one removes the response.
LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle from,
                         uint32_t, const LV2_Feature* const* features)
{
    Instance* self = static_cast<Instance*>(handle);
    if (self->map == nullptr)
        return LV2_STATE_SUCCESS;
    size_t size = 0;
    uint32_t type = 0, flags = 0;
    const char* stored =
        static_cast<const char*>(retrieve(from, self->patch.cabinetFile, &size, &type, &flags));
    if (stored == nullptr || type != self->patch.atomPath || size == 0 || stored[size - 1] != '\0')
    {
        self->file.clear();
        self->shownPath[0] = '\0';
        self->announce = true;
        return LV2_STATE_SUCCESS;
    }
    // The samples saved beside the path; none in a state saved before they were kept.
    const void* samples = retrieve(from, self->cabinetResponse, &size, &type, &flags);
    const std::string path = mappedPath(features, stored, false);
    if (path.size() < pathRoom &&
        self->restore(path.c_str(), type == self->atomChunk ? static_cast<const uint8_t*>(samples) : nullptr,
                      size))
        std::memcpy(self->shownPath, path.c_str(), path.size() + 1);
    self->announce = true;
    return LV2_STATE_SUCCESS;
}

void cleanup(LV2_Handle handle)
{
    delete static_cast<Instance*>(handle);
}

const void* extensionData(const char* uri)
{
    static const LV2_Worker_Interface worker = {work, workResponse, nullptr};
    static const LV2_State_Interface state = {save, restore};
    static const NamedTable interfaces[] = {{LV2_WORKER__interface, &worker}, {LV2_STATE__interface, &state}};
    return tableNamed(uri, interfaces);
}

const LV2_Descriptor descriptor = {
    ZRV4_LV2_URI, instantiate, connectPort, activate, run, nullptr, cleanup, extensionData,
};

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
