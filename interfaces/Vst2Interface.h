// VST 2.4 binary interface: the effect record, the callback signatures and the
// opcode, flag and structure values that a host and a plug-in exchange.
// Our own declarations, laid out to match what hosts load. Nothing else lives here.
#pragma once

#include <cstdint>

#if defined(_WIN32)
// On Windows every callback in this header uses the cdecl convention, so host and plug-in agree on
// who clears the arguments from the stack. On other platforms the default convention is used and
// the macro expands to nothing.
#define VSTCALLBACK __cdecl
#else
#define VSTCALLBACK
#endif

// A fixed 32-bit width keeps opcodes, counts and flags the same size on 32-bit and 64-bit builds.
typedef int32_t VstInt32;
// Pointer-sized integer: the dispatcher's value argument and its return value can carry either a
// plain number or a pointer. It is 4 bytes on 32-bit builds and 8 on 64-bit builds.
typedef intptr_t VstIntPtr;

struct AEffect;

// The plug-in calls the host through this pointer with an AudioMasterOpcodes value. index, value,
// ptr and opt carry the arguments, and what each one means depends on the opcode.
typedef VstIntPtr(VSTCALLBACK* audioMasterCallback)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                    VstIntPtr value, void* ptr, float opt);
// The host calls the plug-in through this pointer for every AEffectOpcodes value, using the same
// argument scheme as the host callback.
typedef VstIntPtr(VSTCALLBACK* AEffectDispatcherProc)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                      VstIntPtr value, void* ptr, float opt);
// inputs and outputs are arrays of channel pointers, one for each of numInputs or numOutputs, and
// each channel holds sampleFrames samples.
typedef void(VSTCALLBACK* AEffectProcessProc)(AEffect* effect, float** inputs, float** outputs,
                                              VstInt32 sampleFrames);
typedef void(VSTCALLBACK* AEffectProcessDoubleProc)(AEffect* effect, double** inputs, double** outputs,
                                                    VstInt32 sampleFrames);
// Parameter values cross this interface as float, and the parameter is chosen by its index.
typedef void(VSTCALLBACK* AEffectSetParameterProc)(AEffect* effect, VstInt32 index, float parameter);
typedef float(VSTCALLBACK* AEffectGetParameterProc)(AEffect* effect, VstInt32 index);

// Four-character code, first letter in the most significant byte.
constexpr VstInt32 vstFourCC(char a, char b, char c, char d)
{
    // Each char is cast to unsigned char first, so a char with the top bit set is not
    // sign-extended into the higher bytes. The shifts run on uint32_t, so they cannot overflow a
    // signed value. For example, vstFourCC('A','B','C','D') gives 0x41424344.
    return static_cast<VstInt32>((static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
                                 (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
                                 (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) |
                                 static_cast<uint32_t>(static_cast<unsigned char>(d)));
}

// The value written into AEffect::magic to mark the record.
constexpr VstInt32 kEffectMagic = vstFourCC('V', 's', 't', 'P');

// Hosts read this record by field offset, so the order and types of its fields must not change.
// The static_assert at the end of the file pins its size to 192 bytes on 64-bit builds.
struct AEffect
{
    VstInt32 magic;
    AEffectDispatcherProc dispatcher;
    // Kept only to hold its slot, so that every later field stays at its offset.
    AEffectProcessProc process; // accumulating process, unused since 2.4
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    // A bitwise OR of VstAEffectFlags values.
    VstInt32 flags;
    // These reserved fields are kept so that the fields after them stay at their offsets.
    VstIntPtr resvd1;
    VstIntPtr resvd2;
    VstInt32 initialDelay;
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    void* object; // the AudioEffect behind this record
    void* user;
    VstInt32 uniqueID;
    VstInt32 version;
    // Writes into the output buffers instead of adding to them. effFlagsCanReplacing in flags
    // announces it.
    AEffectProcessProc processReplacing;
    // The double-precision version of processReplacing, announced by effFlagsCanDoubleReplacing.
    AEffectProcessDoubleProc processDoubleReplacing;
    // Padding that brings the record to 192 bytes on 64-bit builds. The layout is 8 for magic plus
    // padding, 32 for four pointers, 20 for five counts plus 4 of padding, 16 for the reserved
    // fields, 16 for initialDelay through ioRatio, 16 for object and user, 8 for uniqueID and
    // version, 16 for the two process pointers, and 56 for this array.
    char future[56];
};

// Each value is a single bit, ORed into AEffect::flags. Bits that are missing from this list are
// not declared here.
enum VstAEffectFlags : VstInt32
{
    effFlagsHasEditor = 1 << 0,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Each opcode number comes only from its position, counted from 0, so inserting, removing or
// reordering an entry changes every value after it. For example, effSetChunk is 24, which makes
// effProcessEvents 25.
enum AEffectOpcodes : VstInt32
{
    effOpen = 0,
    effClose,
    effSetProgram,
    effGetProgram,
    effSetProgramName,
    effGetProgramName,
    effGetParamLabel,
    effGetParamDisplay,
    effGetParamName,
    effGetVu,
    effSetSampleRate,
    effSetBlockSize,
    effMainsChanged,
    effEditGetRect,
    effEditOpen,
    effEditClose,
    effEditDraw,
    effEditMouse,
    effEditKey,
    effEditIdle,
    effEditTop,
    effEditSleep,
    effIdentify,
    effGetChunk,
    effSetChunk,
    // 2.x extensions
    effProcessEvents,
    effCanBeAutomated,
    effString2Parameter,
    effGetNumProgramCategories,
    effGetProgramNameIndexed,
    effCopyProgram,
    effConnectInput,
    effConnectOutput,
    effGetInputProperties,
    effGetOutputProperties,
    effGetPlugCategory,
    effGetCurrentPosition,
    effGetDestinationBuffer,
    effOfflineNotify,
    effOfflinePrepare,
    effOfflineRun,
    effProcessVarIo,
    effSetSpeakerArrangement,
    effSetBlockSizeAndSampleRate,
    effSetBypass,
    effGetEffectName,
    effGetErrorText,
    effGetVendorString,
    effGetProductString,
    effGetVendorVersion,
    effVendorSpecific,
    effCanDo,
    effGetTailSize,
    effIdle,
    effGetIcon,
    effSetViewPosition,
    effGetParameterProperties,
    effKeysRequired,
    effGetVstVersion,
    effEditKeyDown,
    effEditKeyUp,
    effSetEditKnobMode,
    effGetMidiProgramName,
    effGetCurrentMidiProgram,
    effGetMidiProgramCategory,
    effHasMidiProgramsChanged,
    effGetMidiKeyName,
    effBeginSetProgram,
    effEndSetProgram,
    effGetSpeakerArrangement,
    effShellGetNextPlugin,
    effStartProcess,
    effStopProcess,
    effSetTotalSampleToProcess,
    effSetPanLaw,
    effBeginLoadBank,
    effBeginLoadProgram,
    effSetProcessPrecision,
    effGetNumMidiInputChannels,
    effGetNumMidiOutputChannels,
};

// The same position rule applies here. audioMasterUnused5 fills slot 5, so audioMasterWantMidi
// stays at 6 and every later value keeps its number.
enum AudioMasterOpcodes : VstInt32
{
    audioMasterAutomate = 0,
    audioMasterVersion,
    audioMasterCurrentId,
    audioMasterIdle,
    audioMasterPinConnected,
    audioMasterUnused5,
    audioMasterWantMidi,
    audioMasterGetTime,
    audioMasterProcessEvents,
    audioMasterSetTime,
    audioMasterTempoAt,
    audioMasterGetNumAutomatableParameters,
    audioMasterGetParameterQuantization,
    audioMasterIOChanged,
    audioMasterNeedIdle,
    audioMasterSizeWindow,
    audioMasterGetSampleRate,
    audioMasterGetBlockSize,
    audioMasterGetInputLatency,
    audioMasterGetOutputLatency,
    audioMasterGetPreviousPlug,
    audioMasterGetNextPlug,
    audioMasterWillReplaceOrAccumulate,
    audioMasterGetCurrentProcessLevel,
    audioMasterGetAutomationState,
    audioMasterOfflineStart,
    audioMasterOfflineRead,
    audioMasterOfflineWrite,
    audioMasterOfflineGetCurrentPass,
    audioMasterOfflineGetCurrentMetaPass,
    audioMasterSetOutputSampleRate,
    audioMasterGetOutputSpeakerArrangement,
    audioMasterGetVendorString,
    audioMasterGetProductString,
    audioMasterGetVendorVersion,
    audioMasterVendorSpecific,
    audioMasterSetIcon,
    audioMasterCanDo,
    audioMasterGetLanguage,
    audioMasterOpenWindow,
    audioMasterCloseWindow,
    audioMasterGetDirectory,
    audioMasterUpdateDisplay,
    audioMasterBeginEdit,
    audioMasterEndEdit,
    audioMasterOpenFileSelector,
    audioMasterCloseFileSelector,
};

// Buffer sizes for the strings that pass through the dispatcher. kVstMaxLabelLen,
// kVstMaxShortLabelLen and kVstMaxCategLabelLen also set the sizes of the arrays in the structures
// below, so changing one of them changes those layouts and the static_asserts will fail.
enum VstStringConstants
{
    kVstMaxProgNameLen = 24,
    kVstMaxParamStrLen = 8,
    kVstMaxVendorStrLen = 64,
    kVstMaxProductStrLen = 64,
    kVstMaxEffectNameLen = 32,
    kVstMaxNameLen = 64,
    kVstMaxLabelLen = 64,
    kVstMaxShortLabelLen = 8,
    kVstMaxCategLabelLen = 24,
};

// The categories are numbered from 0 by their position, and kPlugSurroundFx keeps its nonstandard
// name.
enum VstPlugCategory : VstInt32
{
    kPlugCategUnknown = 0,
    kPlugCategEffect,
    kPlugCategSynth,
    kPlugCategAnalysis,
    kPlugCategMastering,
    kPlugCategSpacializer,
    kPlugCategRoomFx,
    kPlugSurroundFx,
    kPlugCategRestoration,
    kPlugCategOfflineProcess,
    kPlugCategShell,
    kPlugCategGenerator,
};

// Editor rectangle, in pixels.
struct ERect
{
    // The fields run top, left, bottom, right. This differs from vst3::ViewRect, which runs left,
    // top, right, bottom and uses 32-bit fields.
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// The size is 64 + 4 + 4 + 8 + 48 = 128 bytes, which the static_assert below checks.
struct VstPinProperties
{
    char label[kVstMaxLabelLen];
    VstInt32 flags;
    VstInt32 arrangementType;
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};

// Flags of VstParameterProperties: which of its fields the host may use.
enum VstParameterFlags : VstInt32
{
    kVstParameterIsSwitch = 1 << 0,
    kVstParameterUsesIntegerMinMax = 1 << 1,
    kVstParameterUsesFloatStep = 1 << 2,
    kVstParameterUsesIntStep = 1 << 3,
    kVstParameterSupportsDisplayIndex = 1 << 4,
    kVstParameterSupportsDisplayCategory = 1 << 5,
    kVstParameterCanRamp = 1 << 6,
};

// What effGetParameterProperties writes about one parameter. category is the
// display group's number from 1 (0: none).
struct VstParameterProperties
{
    // The host reads the three step values only when kVstParameterUsesFloatStep is set.
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[kVstMaxLabelLen];
    VstInt32 flags;
    // The host reads minInteger and maxInteger only when kVstParameterUsesIntegerMinMax is set. It
    // reads the integer steps only when kVstParameterUsesIntStep is set.
    VstInt32 minInteger;
    VstInt32 maxInteger;
    VstInt32 stepInteger;
    VstInt32 largeStepInteger;
    char shortLabel[kVstMaxShortLabelLen];
    // displayIndex is read only when kVstParameterSupportsDisplayIndex is set. The three category
    // fields are read only when kVstParameterSupportsDisplayCategory is set.
    int16_t displayIndex;
    int16_t category;
    int16_t numParametersInCategory;
    int16_t reserved;
    char categoryLabel[kVstMaxCategLabelLen];
    // The size is 12 + 64 + 4 + 16 + 8 + 8 + 24 + 16 = 152 bytes.
    char future[16];
};

struct VstKeyCode
{
    VstInt32 character;
    unsigned char virt;
    unsigned char modifier;
};

// Editor knob modes announced through effSetEditKnobMode.
enum VstKnobMode : VstInt32
{
    // The same three names are declared in vst3::KnobModes with the same values. They do not clash
    // because that enum is inside namespace vst3.
    kCircularMode = 0,
    kRelativCircularMode,
    kLinearMode,
};

// Any change to these layouts fails at compile time instead of corrupting data at run time.
static_assert(sizeof(ERect) == 8, "ERect layout");
static_assert(sizeof(VstPinProperties) == 128, "VstPinProperties layout");
static_assert(sizeof(VstParameterProperties) == 152, "VstParameterProperties layout");
#if INTPTR_MAX == INT64_MAX
// This check only applies to 64-bit builds, because the pointer fields make AEffect smaller on
// 32-bit builds.
static_assert(sizeof(AEffect) == 192, "AEffect layout on 64-bit hosts");
#endif
