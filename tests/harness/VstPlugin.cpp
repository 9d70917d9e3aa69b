/*
 * Loads a VST2 plug-in from a shared library, calls its entry point with a host callback and wraps
 * the effect record it returns; every request then goes through dispatch to the record's
 * dispatcher. The one static callback works out which VstPlugin a call belongs to: during creation
 * from the thread-local loading pointer, afterwards from the record's resvd1 field, which is only
 * believed when it is still in the registry of live instances. Automation and edit gestures the
 * plug-in reports are recorded under a lock for tests to read. The destructor closes the editor,
 * suspends and sends effClose before the module is unloaded.
 */
#include "tests/harness/VstPlugin.h"

#include <cstring>
#include <set>

#include "tests/harness/ModuleLibrary.h"

namespace
{
// Signature of VSTPluginMain and main: takes the host callback, returns the effect record or null.
typedef AEffect* (*EntryPoint)(audioMasterCallback);

// The plug-in being created on this thread: during the entry point call the
// effect record is not known yet (the plug-in passes null or a record that
// we have not seen), so the callback answers for this one.
thread_local VstPlugin* loading = nullptr;

// Plug-ins are known to write more than the VST string limits; every string
// query gets this much room and is cut at the first NUL or the end.
constexpr size_t stringRoom = 512;

// Reads at most stringRoom - 1 bytes, so a buffer with no NUL in its first 511 bytes still gives a
// bounded string.
std::string fromBuffer(const char* buffer)
{
    return std::string(buffer, strnlen(buffer, stringRoom - 1));
}

// The live plug-ins, so that the callback trusts only pointers of its own.
std::mutex& registryLock()
{
    static std::mutex lock;
    return lock;
}

std::set<const void*>& registry()
{
    // Holds the addresses of VstPlugin objects whose record is registered; load inserts and the
    // destructor erases.
    static std::set<const void*> live;
    return live;
}
} // namespace

std::unique_ptr<VstPlugin> VstPlugin::load(const std::string& path, std::string& error, HostSettings settings)
{
    // Cleared first so that a successful load leaves error empty.
    error.clear();
    std::unique_ptr<VstPlugin> plugin(new VstPlugin());
    plugin->modulePath = path;
    // The negated test also catches NaN, since NaN > 0 is false; 0, -1, NaN or 2e7 all fall back
    // to 44100.
    if (!(settings.sampleRate > 0.0f) || settings.sampleRate > 1.0e7f)
        settings.sampleRate = 44100.0f;
    if (settings.blockSize <= 0)
        settings.blockSize = 512;
    plugin->host = settings;

    plugin->module = ModuleLibrary::load(path, error);
    if (!plugin->module)
        return nullptr;
    // VSTPluginMain is tried first and the older main export only as a fallback.
    void* symbol = plugin->module->symbol("VSTPluginMain");
    if (!symbol)
        symbol = plugin->module->symbol("main");
    if (!symbol)
    {
        error = path + ": no VST entry point (neither VSTPluginMain nor main is exported)";
        return nullptr;
    }

    EntryPoint entry = reinterpret_cast<EntryPoint>(symbol);
    // Set before the entry point so that callbacks made during creation (sample rate, block size)
    // are answered from these settings; cleared straight after, whether or not an effect came
    // back.
    loading = plugin.get();
    AEffect* effect = entry(&VstPlugin::hostCallback);
    loading = nullptr;
    if (!effect)
    {
        error = path + ": the entry point created no effect (host version refused or plug-in failed)";
        return nullptr;
    }
    // The magic is checked before any other field of the record is used or written.
    if (effect->magic != kEffectMagic)
    {
        error = path + ": the entry point returned a record without the VST magic 'VstP'";
        return nullptr;
    }
    {
        // resvd1, aeffect and the registry entry change under one lock, so the callback's check
        // sees all three set or none.
        std::lock_guard<std::mutex> guard(registryLock());
        effect->resvd1 = reinterpret_cast<VstIntPtr>(plugin.get());
        plugin->aeffect = effect;
        registry().insert(plugin.get());
    }
    return plugin;
}

std::unique_ptr<VstPlugin> VstPlugin::load(const std::string& path, std::string& error)
{
    return load(path, error, HostSettings());
}

VstPlugin::~VstPlugin()
{
    // Every effect created must be closed, opened or not: effClose is where
    // it releases itself.
    close();
    {
        // Erased only after close, so callbacks made during effClose are still attributed; after
        // this they get only the version answer. The module goes last because the effect's code
        // lives in it.
        std::lock_guard<std::mutex> guard(registryLock());
        registry().erase(this);
    }
    module.reset();
}

void VstPlugin::open()
{
    // effOpen is sent at most once until close resets the flag.
    if (opened)
        return;
    dispatch(effOpen);
    opened = true;
}

void VstPlugin::close()
{
    // A second close does nothing, since the first nulls aeffect.
    if (!aeffect)
        return;
    // The editor is closed and processing suspended before effClose, so the effect is never
    // released while in use.
    if (editorOpen)
        closeEditor();
    if (resumed)
        suspend();
    dispatch(effClose);
    // Taken so that nulling aeffect cannot interleave with the callback's comparison of
    // candidate->aeffect.
    std::lock_guard<std::mutex> guard(registryLock());
    aeffect = nullptr;
    opened = false;
}

VstIntPtr VstPlugin::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // With no effect every request answers 0, so after close queries give 0 and strings come back
    // empty.
    if (!aeffect || !aeffect->dispatcher)
        return 0;
    return aeffect->dispatcher(aeffect, opcode, index, value, ptr, opt);
}

void VstPlugin::setSampleRate(float rate)
{
    // Rejects zero, negative and NaN; host.sampleRate is kept so audioMasterGetSampleRate answers
    // the same rate.
    if (!(rate > 0.0f))
        return;
    host.sampleRate = rate;
    dispatch(effSetSampleRate, 0, 0, nullptr, rate);
}

void VstPlugin::setBlockSize(int frames)
{
    if (frames <= 0)
        return;
    host.blockSize = frames;
    dispatch(effSetBlockSize, 0, frames);
}

void VstPlugin::resume()
{
    // effMainsChanged with value 1 starts processing, with 0 stops it.
    dispatch(effMainsChanged, 0, 1);
    resumed = true;
}

void VstPlugin::suspend()
{
    dispatch(effMainsChanged, 0, 0);
    resumed = false;
}

bool VstPlugin::process(float* const* inputs, float* const* outputs, int frames)
{
    // Zero frames is passed on, negative is refused; the casts are needed because the VST2
    // signature takes non-const channel arrays.
    if (!aeffect || !canReplacing() || !aeffect->processReplacing || frames < 0)
        return false;
    aeffect->processReplacing(aeffect, const_cast<float**>(inputs), const_cast<float**>(outputs), frames);
    return true;
}

bool VstPlugin::processDouble(double* const* inputs, double* const* outputs, int frames)
{
    if (!aeffect || !canDoubleReplacing() || !aeffect->processDoubleReplacing || frames < 0)
        return false;
    aeffect->processDoubleReplacing(aeffect, const_cast<double**>(inputs), const_cast<double**>(outputs),
                                    frames);
    return true;
}

float VstPlugin::getParameter(int index) const
{
    // Out-of-range indices give 0.0f, which cannot be told apart from a real value of 0.
    if (!aeffect || !aeffect->getParameter || index < 0 || index >= aeffect->numParams)
        return 0.0f;
    return aeffect->getParameter(aeffect, index);
}

void VstPlugin::setParameter(int index, float value)
{
    if (!aeffect || !aeffect->setParameter || index < 0 || index >= aeffect->numParams)
        return;
    aeffect->setParameter(aeffect, index, value);
}

std::string VstPlugin::dispatchString(VstInt32 opcode, VstInt32 index)
{
    // Zero-filled so a plug-in that writes nothing yields an empty string; the last byte is forced
    // to NUL whatever it wrote.
    char buffer[stringRoom] = {};
    dispatch(opcode, index, 0, buffer);
    buffer[stringRoom - 1] = '\0';
    return fromBuffer(buffer);
}

std::string VstPlugin::parameterName(int index)
{
    return dispatchString(effGetParamName, index);
}
std::string VstPlugin::parameterLabel(int index)
{
    return dispatchString(effGetParamLabel, index);
}
std::string VstPlugin::parameterDisplay(int index)
{
    return dispatchString(effGetParamDisplay, index);
}
std::string VstPlugin::programName()
{
    return dispatchString(effGetProgramName, 0);
}
std::string VstPlugin::effectName()
{
    return dispatchString(effGetEffectName, 0);
}
std::string VstPlugin::vendor()
{
    return dispatchString(effGetVendorString, 0);
}
std::string VstPlugin::product()
{
    return dispatchString(effGetProductString, 0);
}

int VstPlugin::findParameter(const std::string& name)
{
    // Exact match, first index wins, -1 when none; each step asks the effect for the count and the
    // name again.
    for (int i = 0; i < numParams(); ++i)
        if (parameterName(i) == name)
            return i;
    return -1;
}

int VstPlugin::program()
{
    return static_cast<int>(dispatch(effGetProgram));
}
void VstPlugin::setProgram(int index)
{
    dispatch(effSetProgram, 0, index);
}
int VstPlugin::vendorVersion()
{
    return static_cast<int>(dispatch(effGetVendorVersion));
}
int VstPlugin::vstVersion()
{
    return static_cast<int>(dispatch(effGetVstVersion));
}

int VstPlugin::canDo(const std::string& what)
{
    // Follows the VST convention of 1 for yes, -1 for no and 0 for unknown.
    return static_cast<int>(dispatch(effCanDo, 0, 0, const_cast<char*>(what.c_str())));
}

bool VstPlugin::openEditor(void* parent)
{
    // Refuses when already open, so effEditOpen is never sent twice in a row.
    if (!hasEditor() || editorOpen)
        return false;
    editorOpen = dispatch(effEditOpen, 0, 0, parent) != 0;
    return editorOpen;
}

void VstPlugin::closeEditor()
{
    if (!editorOpen)
        return;
    dispatch(effEditClose);
    editorOpen = false;
}

void VstPlugin::idleEditor()
{
    if (editorOpen)
        dispatch(effEditIdle);
}

bool VstPlugin::editorRect(int& width, int& height)
{
    // The effect stores a pointer to its own rectangle here; false when it leaves it null. left 0,
    // right 640 gives width 640.
    ERect* rect = nullptr;
    dispatch(effEditGetRect, 0, 0, &rect);
    if (!rect)
        return false;
    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
    return true;
}

// Copied under the lock because the callback may record from another thread.
std::vector<VstPlugin::Automation> VstPlugin::automation() const
{
    std::lock_guard<std::mutex> guard(recordLock);
    return automated;
}

int VstPlugin::beginEditCount() const
{
    std::lock_guard<std::mutex> guard(recordLock);
    return beginEdits;
}

int VstPlugin::endEditCount() const
{
    std::lock_guard<std::mutex> guard(recordLock);
    return endEdits;
}

void VstPlugin::clearAutomation()
{
    std::lock_guard<std::mutex> guard(recordLock);
    automated.clear();
    beginEdits = endEdits = 0;
}

VstIntPtr VSTCALLBACK VstPlugin::hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                              VstIntPtr value, void* ptr, float opt)
{
    // During the entry point call the record's host field is not ours yet
    // (it may hold anything); afterwards it points at a live VstPlugin,
    // which is trusted only if it is still registered.
    VstPlugin* plugin = loading;
    // loading takes precedence because during creation resvd1 may hold anything.
    if (!plugin && effect)
    {
        VstPlugin* candidate = reinterpret_cast<VstPlugin*>(effect->resvd1);
        std::lock_guard<std::mutex> guard(registryLock());
        // Both checks are needed: a closed instance has aeffect null, and a record whose resvd1
        // names another live plug-in is rejected.
        if (registry().count(candidate) && candidate->aeffect == effect)
            plugin = candidate;
    }
    if (plugin)
        return plugin->answer(opcode, index, value, ptr, opt);
    // A call we cannot attribute: answer only the version, which is the same
    // for everyone.
    return opcode == audioMasterVersion ? 2400 : 0;
}

VstIntPtr VstPlugin::answer(VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr, float opt)
{
    switch (opcode)
    {
    case audioMasterVersion:
        return 2400;
    case audioMasterGetSampleRate:
        // Truncated to an integer: 48000.5 answers 48000.
        return static_cast<VstIntPtr>(host.sampleRate);
    case audioMasterGetBlockSize:
        return host.blockSize;
    case audioMasterAutomate:
    {
        std::lock_guard<std::mutex> guard(recordLock);
        // Each automate call is kept in order as its index and value.
        automated.push_back({index, opt});
        return 0;
    }
    case audioMasterBeginEdit:
    {
        std::lock_guard<std::mutex> guard(recordLock);
        ++beginEdits;
        return 0;
    }
    case audioMasterEndEdit:
    {
        std::lock_guard<std::mutex> guard(recordLock);
        ++endEdits;
        return 0;
    }
    case audioMasterCanDo:
    {
        // A null query string is answered 0, unknown.
        if (!ptr)
            return 0;
        const std::string what = fromBuffer(static_cast<const char*>(ptr));
        // What this host does: idle calls to an open editor. What it
        // plainly does not: events, time info, window resizing, offline.
        if (what == "supplyIdle" || what == "startStopProcess")
            return 1;
        static const char* const refused[] = {"sendVstEvents",
                                              "sendVstMidiEvent",
                                              "sendVstTimeInfo",
                                              "receiveVstEvents",
                                              "receiveVstMidiEvent",
                                              "sizeWindow",
                                              "offline",
                                              "openFileSelector",
                                              "closeFileSelector",
                                              "shellCategory",
                                              "sendVstMidiEventFlagIsRealtime"};
        for (const char* r : refused)
            if (what == r)
                return -1;
        return 0;
    }
    default:
        return 0;
    }
}
