#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "interfaces/Vst3Interface.h"

class ModuleLibrary;

// A VST3 effect loaded from its bundle the way a host does it: the module
// in the bundle's folder for this platform is opened and entered, the
// factory's first audio effect class is created and initialised, its edit
// controller found (the component itself, or a class of its own that gets
// the component's state), and the effect set up and activated. Audio goes
// through process / processDouble with the same shape as VstPlugin's, so
// tests and tools drive both formats alike; parameter changes queued with
// setParameter / setParameterAt reach the next block at their offsets.
//
//   std::string error;
//   auto plugin = Vst3Plugin::load("build/release/zrv4.vst3", error);
//   plugin->setSampleRate(48000); plugin->resume();
//   plugin->process(inputs, outputs, frames);
//
// The destructor deactivates, terminates and unloads.
class Vst3Plugin
{
  public:
    struct HostSettings
    {
        float sampleRate = 44100.0f;
        int blockSize = 512;
    };

    struct Parameter
    {
        uint32_t id = 0;
        std::string title;
        std::string shortTitle;
        std::string units;
        int stepCount = 0;
        double defaultValue = 0.0;
        int32_t flags = 0;
    };

    struct Edit
    {
        char kind; // 'b' begin, 'p' perform, 'e' end
        uint32_t id;
        double value;
    };

    // nullptr and a readable error on failure: no bundle or module, no
    // factory, no audio effect class, creation or initialisation refused.
    // path is the bundle folder, or the module file itself.
    static std::unique_ptr<Vst3Plugin> load(const std::string& path, std::string& error,
                                            HostSettings settings);
    static std::unique_ptr<Vst3Plugin> load(const std::string& path, std::string& error);
    // The module file inside a bundle, for this platform.
    static std::string modulePathOf(const std::string& bundle);

    Vst3Plugin(const Vst3Plugin&) = delete;
    Vst3Plugin& operator=(const Vst3Plugin&) = delete;
    ~Vst3Plugin();

    // Nothing to open: for code that drives VstPlugin and this alike.
    void open() {}
    // Take effect at the next activation (a running effect is set up again).
    void setSampleRate(float rate);
    void setBlockSize(int frames);
    // Sets up processing and activates; suspend deactivates.
    void resume();
    void suspend();
    bool isResumed() const { return active; }

    // Stereo blocks (or what setBusArrangement chose); frames above the block
    // size are split. false when the effect does not take the precision.
    bool process(float* const* inputs, float* const* outputs, int frames);
    bool processDouble(double* const* inputs, double* const* outputs, int frames);
    // Input and output speaker arrangements (vst3::kArrMono, kArrStereo),
    // asked of the effect while inactive; false when refused.
    bool setBusArrangement(vst3::SpeakerArrangement input, vst3::SpeakerArrangement output);

    // The controller's value, and a change: the controller is told at once,
    // the processor at the given offset of the next block.
    float getParameter(int index) const;
    void setParameter(int index, float value);
    void setParameterAt(int index, double value, int offset);
    // A change for the processor alone (automation played with no controller
    // involved).
    void automate(int index, double value, int offset);
    // Whether the processor's output changes are handed to the controller
    // after each block, as hosts do (default yes).
    void passProcessorChanges(bool pass) { passBack = pass; }
    // The output bus's silence flags of the last block processed.
    uint64_t lastSilenceFlags() const { return silence; }

    int numParams() const;
    Parameter parameter(int index) const;
    std::string parameterText(uint32_t id, double value) const;
    bool parameterValue(uint32_t id, const std::string& text, double& value) const;
    double toPlain(uint32_t id, double value) const;
    // Names as VstPlugin gives them, for tools that take either format.
    std::string effectName() const { return className; }
    std::string parameterName(int index) const { return parameter(index).title; }
    std::string parameterDisplay(int index) const;
    std::string parameterLabel(int index) const { return parameter(index).units; }
    int findParameter(const std::string& title) const;
    bool canReplacing() const;
    int latencySamples() const;
    int initialDelay() const { return latencySamples(); }
    int tailSamples() const;

    // Whether a path names a VST3 bundle or module (by its extension).
    static bool isVst3Path(const std::string& path);

    // State: the component's stream; load gives it to the component and to
    // the controller, as a host restoring a project does.
    // chunkSize limits each read or write, as a host's stream may.
    std::vector<uint8_t> saveState(size_t chunkSize = SIZE_MAX);
    bool loadState(const std::vector<uint8_t>& bytes, size_t chunkSize = SIZE_MAX);
    // A preset file (.vstpreset) as a host loads it: the class ID must be
    // this effect's; the 'Comp' chunk goes to the component and the
    // controller, a 'Cont' chunk to a separate controller. false, with the
    // reason in error, for anything else.
    bool loadPresetFile(const std::string& path, std::string& error);

    // Class and factory information.
    std::string name() const { return className; }
    std::string vendor() const { return classVendor; }
    std::string version() const { return classVersion; }
    std::string subCategories() const { return classSubCategories; }
    std::string category() const { return classCategory; }
    std::string classId() const;
    int numInputs() const;
    int numOutputs() const;

    // Editor in a native parent window (X11 window id, HWND).
    bool openEditor(void* parent);
    void closeEditor();
    // Runs the timers and file descriptors the view registered with our run loop.
    void idleEditor();
    bool editorRect(int& width, int& height);
    // Through IPlugViewContentScaleSupport; false when the view has none or refuses.
    bool setEditorContentScale(float factor);
    // canResize, checkSizeConstraint and onSize of the view.
    bool editorCanResize();
    bool checkEditorSize(int& width, int& height);
    bool setEditorSize(int width, int height);
    // The sizes the view asked for with resizeView, in order.
    std::vector<std::pair<int, int>> resizeRequests() const;
    bool isEditorOpen() const { return view != nullptr; }
    int timersRegistered() const;
    int descriptorsWatched() const;

    // What the controller told the host.
    std::vector<Edit> edits() const;
    std::vector<int32_t> restarts() const;
    void clearRecords();

    vst3::IComponent* component() const { return comp; }
    vst3::IAudioProcessor* processor() const { return audio; }
    vst3::IEditController* controller() const { return control; }
    const std::string& path() const { return modulePath; }

    struct HostObjects;

  private:
    Vst3Plugin();
    template <typename T> bool run(T* const* inputs, T* const* outputs, int frames, int32_t sampleSize);
    void setUp(int32_t sampleSize);

    std::string modulePath;
    std::unique_ptr<ModuleLibrary> module;
    std::unique_ptr<HostObjects> hostObjects;
    vst3::IPluginFactory* factory = nullptr;
    vst3::IComponent* comp = nullptr;
    vst3::IAudioProcessor* audio = nullptr;
    vst3::IEditController* control = nullptr;
    bool separateController = false;
    vst3::IPlugView* view = nullptr;
    HostSettings host;
    int32_t setUpSampleSize = -1;
    bool active = false;
    bool passBack = true;
    uint64_t silence = 0;
    vst3::SpeakerArrangement inputArrangement = vst3::kArrStereo;
    vst3::SpeakerArrangement outputArrangement = vst3::kArrStereo;

    std::string className, classVendor, classVersion, classSubCategories, classCategory;
    char cid[16] = {};

    mutable std::mutex recordLock;
    std::vector<Edit> editRecord;
    std::vector<int32_t> restartRecord;
};
