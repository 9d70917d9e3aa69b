// The VST3 binary interface as far as this plug-in and our host layer use it:
// interface identifiers, the order of every virtual method, the structures
// passed across, and the constants. Written from the published interface
// description; nothing else lives here.
#pragma once

#include <cstdint>

#if defined(_WIN32)
// On Windows every virtual method uses stdcall, matching the COM convention. Elsewhere the macro
// expands to nothing.
#define ZRV4_VST3_CALL __stdcall
#else
#define ZRV4_VST3_CALL
#endif

namespace vst3
{

using int8 = int8_t;
using int16 = int16_t;
using int32 = int32_t;
using int64 = int64_t;
using uint32 = uint32_t;
using uint64 = uint64_t;
using tresult = int32_t;
using TBool = uint8_t;
using char16 = char16_t;
using String128 = char16[128];
using FIDString = const char*;
using ParamID = uint32_t;
using ParamValue = double;
using SampleRate = double;
using SpeakerArrangement = uint64_t;
using MediaType = int32_t;
using BusDirection = int32_t;
using BusType = int32_t;
using IoMode = int32_t;
using UnitID = int32_t;

// Result codes: the COM values on Windows, small integers elsewhere.
#if defined(_WIN32)
constexpr tresult kNoInterface = static_cast<tresult>(0x80004002L);
constexpr tresult kResultOk = 0;
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057L);
constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001L);
constexpr tresult kInternalError = static_cast<tresult>(0x80004005L);
constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFL);
constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000EL);
#else
// Off Windows the error codes are small integers and kNoInterface is -1. On both platforms
// kResultFalse is 1, a plain "no" that callers can tell apart from the error codes.
constexpr tresult kNoInterface = -1;
constexpr tresult kResultOk = 0;
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = 2;
constexpr tresult kNotImplemented = 3;
constexpr tresult kInternalError = 4;
constexpr tresult kNotInitialized = 5;
constexpr tresult kOutOfMemory = 6;
#endif
// kResultTrue is the same value as kResultOk, so a check for either one accepts both.
constexpr tresult kResultTrue = kResultOk;

// A 16-byte identifier. Interfaces are named by four 32-bit words; on Windows
// the bytes are laid out as a COM GUID (first word and the two halves of the
// second little-endian), elsewhere all four words are stored big-endian.
struct Uid
{
    // Plain bytes with no alignment requirement, so a Uid can be compared byte by byte against a
    // TUID.
    char bytes[16];
};
using TUID = char[16];

// For example, with a = 0x01020304 and b = 0x05060708, Windows builds get bytes 04 03 02 01 06 05
// 08 07, and other builds get 01 02 03 04 05 06 07 08. c and d are always stored big-endian in
// bytes 8 to 15. Because the function is constexpr, every interface can hold its iid as a
// compile-time constant.
constexpr Uid makeUid(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    // Brace initialization sets every byte first, which a constexpr function needs before it can
    // assign the bytes one by one.
    Uid u{};
#if defined(_WIN32)
    u.bytes[0] = static_cast<char>(a & 0xFF);
    u.bytes[1] = static_cast<char>((a >> 8) & 0xFF);
    u.bytes[2] = static_cast<char>((a >> 16) & 0xFF);
    u.bytes[3] = static_cast<char>((a >> 24) & 0xFF);
    u.bytes[4] = static_cast<char>((b >> 16) & 0xFF);
    u.bytes[5] = static_cast<char>((b >> 24) & 0xFF);
    u.bytes[6] = static_cast<char>(b & 0xFF);
    u.bytes[7] = static_cast<char>((b >> 8) & 0xFF);
#else
    for (int i = 0; i < 4; ++i)
    {
        // The shift 24 - 8 * i takes the bytes from the most significant down, so the first byte
        // holds the top of the word.
        u.bytes[i] = static_cast<char>((a >> (24 - 8 * i)) & 0xFF);
        u.bytes[4 + i] = static_cast<char>((b >> (24 - 8 * i)) & 0xFF);
    }
#endif
    for (int i = 0; i < 4; ++i)
    {
        u.bytes[8 + i] = static_cast<char>((c >> (24 - 8 * i)) & 0xFF);
        u.bytes[12 + i] = static_cast<char>((d >> (24 - 8 * i)) & 0xFF);
    }
    return u;
}

// The first argument is a void pointer, so a raw TUID or any other 16-byte buffer can be passed.
// It must point to at least 16 readable bytes. The loop returns false at the first byte that
// differs.
inline bool sameUid(const void* a, const Uid& b)
{
    const char* p = static_cast<const char*>(a);
    for (int i = 0; i < 16; ++i)
        if (p[i] != b.bytes[i])
            return false;
    return true;
}

// --- Base interfaces ------------------------------------------------------

class FUnknown
{
  public:
    // The order of the virtual methods is the table layout the host calls through. Derived
    // interfaces add their methods after these three, so none of these may be moved.
    virtual tresult ZRV4_VST3_CALL queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32 ZRV4_VST3_CALL addRef() = 0;
    virtual uint32 ZRV4_VST3_CALL release() = 0;
    // Each interface declares its own iid, which hides the one from its base class, so
    // Interface::iid always names the most-derived identifier.
    static constexpr Uid iid = makeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
};

class IPluginBase : public FUnknown
{
  public:
    // These two methods come right after the three FUnknown slots in every interface derived from
    // IPluginBase.
    virtual tresult ZRV4_VST3_CALL initialize(FUnknown* context) = 0;
    virtual tresult ZRV4_VST3_CALL terminate() = 0;
    static constexpr Uid iid = makeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
};

class IBStream : public FUnknown
{
  public:
    // Values for the mode argument of seek.
    enum SeekMode
    {
        kIBSeekSet = 0,
        kIBSeekCur,
        kIBSeekEnd
    };
    // numBytesRead reports how many bytes were actually read, which can be fewer than numBytes.
    virtual tresult ZRV4_VST3_CALL read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    virtual tresult ZRV4_VST3_CALL write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    virtual tresult ZRV4_VST3_CALL seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult ZRV4_VST3_CALL tell(int64* pos) = 0;
    static constexpr Uid iid = makeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
};

// --- Factory --------------------------------------------------------------

struct PFactoryInfo
{
    enum Flags
    {
        kNoFlags = 0,
        kClassesDiscardable = 1 << 0,
        kComponentNonDiscardable = 1 << 3,
        kUnicode = 1 << 4
    };
    char vendor[64];
    char url[256];
    char email[128];
    // A bitwise OR of the Flags values above.
    int32 flags;
};

struct PClassInfo
{
    // The largest int32, used in cardinality to mean there is no limit on instances.
    static constexpr int32 kManyInstances = 0x7FFFFFFF;
    // Sixteen raw bytes, laid out as makeUid lays them out.
    TUID cid;
    int32 cardinality;
    char category[32];
    char name[64];
};

// Starts with the same fields as PClassInfo and then adds the rest.
struct PClassInfo2
{
    TUID cid;
    int32 cardinality;
    char category[32];
    char name[64];
    uint32 classFlags;
    char subCategories[128];
    char vendor[64];
    char version[64];
    char sdkVersion[64];
};

// Matches PClassInfo2 field for field, but the name, vendor and version strings are UTF-16.
// category and subCategories stay as 8-bit chars.
struct PClassInfoW
{
    TUID cid;
    int32 cardinality;
    char category[32];
    char16 name[64];
    uint32 classFlags;
    char subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

class IPluginFactory : public FUnknown
{
  public:
    virtual tresult ZRV4_VST3_CALL getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 ZRV4_VST3_CALL countClasses() = 0;
    virtual tresult ZRV4_VST3_CALL getClassInfo(int32 index, PClassInfo* info) = 0;
    // cid and iid point to 16-byte identifiers, not to text strings, even though their type is
    // FIDString.
    virtual tresult ZRV4_VST3_CALL createInstance(FIDString cid, FIDString iid, void** obj) = 0;
    static constexpr Uid iid = makeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
};

// Each factory version adds its methods after those of its base class, so a host that only knows
// IPluginFactory can still call the first slots.
class IPluginFactory2 : public IPluginFactory
{
  public:
    virtual tresult ZRV4_VST3_CALL getClassInfo2(int32 index, PClassInfo2* info) = 0;
    static constexpr Uid iid = makeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
};

class IPluginFactory3 : public IPluginFactory2
{
  public:
    virtual tresult ZRV4_VST3_CALL getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    virtual tresult ZRV4_VST3_CALL setHostContext(FUnknown* context) = 0;
    static constexpr Uid iid = makeUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
};

// --- Component and processing --------------------------------------------

constexpr MediaType kAudio = 0;
// kEvent buses carry events, not audio. The existing comment above IEventList says the effect
// takes none.
constexpr MediaType kEvent = 1;
constexpr BusDirection kInput = 0;
constexpr BusDirection kOutput = 1;
constexpr BusType kMain = 0;
constexpr BusType kAux = 1;

struct BusInfo
{
    enum Flags : uint32
    {
        // Bits for BusInfo::flags.
        kDefaultActive = 1 << 0,
        kIsControlVoltage = 1 << 1
    };
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    // A UTF-16 name of up to 128 code units.
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo
{
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

class IComponent : public IPluginBase
{
  public:
    // getControllerClassId comes right after the IPluginBase methods. The order of methods through
    // getState is the table layout.
    virtual tresult ZRV4_VST3_CALL getControllerClassId(TUID classId) = 0;
    virtual tresult ZRV4_VST3_CALL setIoMode(IoMode mode) = 0;
    virtual int32 ZRV4_VST3_CALL getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult ZRV4_VST3_CALL getBusInfo(MediaType type, BusDirection dir, int32 index,
                                              BusInfo& bus) = 0;
    virtual tresult ZRV4_VST3_CALL getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult ZRV4_VST3_CALL activateBus(MediaType type, BusDirection dir, int32 index,
                                               TBool state) = 0;
    virtual tresult ZRV4_VST3_CALL setActive(TBool state) = 0;
    virtual tresult ZRV4_VST3_CALL setState(IBStream* state) = 0;
    virtual tresult ZRV4_VST3_CALL getState(IBStream* state) = 0;
    static constexpr Uid iid = makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
};

// Speaker bits of an arrangement.
constexpr SpeakerArrangement kSpeakerL = 1 << 0;
// A plain int shift works because 19 is below 31. A speaker bit at position 31 or higher would
// need a 64-bit operand such as 1ULL.
constexpr SpeakerArrangement kSpeakerR = 1 << 1;
constexpr SpeakerArrangement kSpeakerM = 1 << 19;
constexpr SpeakerArrangement kArrMono = kSpeakerM;
// L | R gives 3.
constexpr SpeakerArrangement kArrStereo = kSpeakerL | kSpeakerR;

enum SymbolicSampleSizes
{
    kSample32 = 0,
    kSample64 = 1
};

enum ProcessModes
{
    kRealtime = 0,
    kPrefetch,
    kOffline
};

struct ProcessSetup
{
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

// Which pointer in the union is valid depends on the symbolic sample size: channelBuffers32 for
// kSample32 and channelBuffers64 for kSample64. silenceFlags holds one bit for each channel.
struct AudioBusBuffers
{
    int32 numChannels;
    uint64 silenceFlags;
    union
    {
        float** channelBuffers32;
        double** channelBuffers64;
    };
};

class IParamValueQueue : public FUnknown
{
  public:
    virtual ParamID ZRV4_VST3_CALL getParameterId() = 0;
    virtual int32 ZRV4_VST3_CALL getPointCount() = 0;
    // The sample offset and the value come back through the reference arguments. The return code
    // tells whether the index was valid.
    virtual tresult ZRV4_VST3_CALL getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult ZRV4_VST3_CALL addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
    static constexpr Uid iid = makeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
};

class IParameterChanges : public FUnknown
{
  public:
    virtual int32 ZRV4_VST3_CALL getParameterCount() = 0;
    virtual IParamValueQueue* ZRV4_VST3_CALL getParameterData(int32 index) = 0;
    virtual IParamValueQueue* ZRV4_VST3_CALL addParameterData(const ParamID& id, int32& index) = 0;
    static constexpr Uid iid = makeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
};

class IEventList; // not used: the effect takes no events
// This type is only declared here, so code can pass a ProcessData::processContext pointer but
// cannot read through it.
struct ProcessContext;

struct ProcessData
{
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    // inputs points to numInputs bus buffers and outputs points to numOutputs bus buffers.
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    // Parameter changes for the block arrive as one queue per parameter, and each queue holds
    // points with sample offsets inside the block.
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

class IAudioProcessor : public FUnknown
{
  public:
    // The arrays list one SpeakerArrangement for each bus, numIns for inputs and numOuts for
    // outputs.
    virtual tresult ZRV4_VST3_CALL setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                      SpeakerArrangement* outputs, int32 numOuts) = 0;
    virtual tresult ZRV4_VST3_CALL getBusArrangement(BusDirection dir, int32 index,
                                                     SpeakerArrangement& arr) = 0;
    virtual tresult ZRV4_VST3_CALL canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 ZRV4_VST3_CALL getLatencySamples() = 0;
    virtual tresult ZRV4_VST3_CALL setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult ZRV4_VST3_CALL setProcessing(TBool state) = 0;
    // Every field of a ProcessSetup given earlier to setupProcessing also appears in ProcessData,
    // as processMode and symbolicSampleSize.
    virtual tresult ZRV4_VST3_CALL process(ProcessData& data) = 0;
    virtual uint32 ZRV4_VST3_CALL getTailSamples() = 0;
    static constexpr Uid iid = makeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
};

class IProcessContextRequirements : public FUnknown
{
  public:
    virtual uint32 ZRV4_VST3_CALL getProcessContextRequirements() = 0;
    static constexpr Uid iid = makeUid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
};

// --- Edit controller --------------------------------------------------------

struct ParameterInfo
{
    enum Flags : int32
    {
        kNoFlags = 0,
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1,
        kIsWrapAround = 1 << 2,
        kIsList = 1 << 3,
        kIsHidden = 1 << 4,
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16
    };
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // A stepCount of 0 means a continuous parameter. A value of n means n + 1 discrete values, so
    // a stepCount of 1 is an on/off switch.
    int32 stepCount;
    // Normalized values, including this default, lie in 0 to 1.
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    // A bitwise OR of the Flags values above.
    int32 flags;
};

// Bits for IComponentHandler::restartComponent, which can be ORed together.
enum RestartFlags : int32
{
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4
};

class IComponentHandler : public FUnknown
{
  public:
    // A single gesture is reported as beginEdit, then any number of performEdit calls, then
    // endEdit, all for the same id.
    virtual tresult ZRV4_VST3_CALL beginEdit(ParamID id) = 0;
    virtual tresult ZRV4_VST3_CALL performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult ZRV4_VST3_CALL endEdit(ParamID id) = 0;
    virtual tresult ZRV4_VST3_CALL restartComponent(int32 flags) = 0;
    static constexpr Uid iid = makeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
};

class IPlugView;

// The methods from setComponentState onward follow the IPluginBase slots, and their order is the
// table layout.
class IEditController : public IPluginBase
{
  public:
    virtual tresult ZRV4_VST3_CALL setComponentState(IBStream* state) = 0;
    virtual tresult ZRV4_VST3_CALL setState(IBStream* state) = 0;
    virtual tresult ZRV4_VST3_CALL getState(IBStream* state) = 0;
    virtual int32 ZRV4_VST3_CALL getParameterCount() = 0;
    virtual tresult ZRV4_VST3_CALL getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    // A String128 parameter decays to a char16 pointer, so the method writes into a buffer of 128
    // UTF-16 code units owned by the caller.
    virtual tresult ZRV4_VST3_CALL getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                         String128 string) = 0;
    virtual tresult ZRV4_VST3_CALL getParamValueByString(ParamID id, char16* string,
                                                         ParamValue& valueNormalized) = 0;
    // normalizedParamToPlain and plainParamToNormalized convert between the 0 to 1 range and the
    // parameter's own units.
    virtual ParamValue ZRV4_VST3_CALL normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue ZRV4_VST3_CALL plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue ZRV4_VST3_CALL getParamNormalized(ParamID id) = 0;
    virtual tresult ZRV4_VST3_CALL setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult ZRV4_VST3_CALL setComponentHandler(IComponentHandler* handler) = 0;
    // The name is compared with view type strings such as kEditorViewType.
    virtual IPlugView* ZRV4_VST3_CALL createView(FIDString name) = 0;
    static constexpr Uid iid = makeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
};

// Knob modes a host may ask for.
enum KnobModes : int32
{
    // The same names as the VST 2 VstKnobMode, kept apart inside namespace vst3 so that both
    // headers can be included in one file.
    kCircularMode = 0,
    kRelativCircularMode,
    kLinearMode
};

// This interface derives directly from FUnknown, not from IEditController, so it has to be reached
// through queryInterface.
class IEditController2 : public FUnknown
{
  public:
    virtual tresult ZRV4_VST3_CALL setKnobMode(int32 mode) = 0;
    virtual tresult ZRV4_VST3_CALL openHelp(TBool onlyCheck) = 0;
    virtual tresult ZRV4_VST3_CALL openAboutBox(TBool onlyCheck) = 0;
    static constexpr Uid iid = makeUid(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
};

class IHostApplication : public FUnknown
{
  public:
    virtual tresult ZRV4_VST3_CALL getName(String128 name) = 0;
    // Unlike IPluginFactory::createInstance, this method takes identifiers as TUID arrays.
    virtual tresult ZRV4_VST3_CALL createInstance(TUID cid, TUID iid, void** obj) = 0;
    static constexpr Uid iid = makeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
};

// --- Editor view ------------------------------------------------------------

struct ViewRect
{
    // The fields run left, top, right, bottom in 32-bit values, which is not the order of the VST
    // 2 ERect.
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;
};

// The strings passed to isPlatformTypeSupported and attached to say what kind of handle the parent
// pointer is.
constexpr FIDString kPlatformTypeHWND = "HWND";
constexpr FIDString kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";
constexpr FIDString kEditorViewType = "editor";

// Declared here so that IPlugView::setFrame can name the type before IPlugFrame is defined below.
class IPlugFrame;

class IPlugView : public FUnknown
{
  public:
    // The order of the view's virtual methods is its table layout.
    virtual tresult ZRV4_VST3_CALL isPlatformTypeSupported(FIDString type) = 0;
    virtual tresult ZRV4_VST3_CALL attached(void* parent, FIDString type) = 0;
    virtual tresult ZRV4_VST3_CALL removed() = 0;
    virtual tresult ZRV4_VST3_CALL onWheel(float distance) = 0;
    virtual tresult ZRV4_VST3_CALL onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult ZRV4_VST3_CALL onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult ZRV4_VST3_CALL getSize(ViewRect* size) = 0;
    virtual tresult ZRV4_VST3_CALL onSize(ViewRect* newSize) = 0;
    virtual tresult ZRV4_VST3_CALL onFocus(TBool state) = 0;
    virtual tresult ZRV4_VST3_CALL setFrame(IPlugFrame* frame) = 0;
    virtual tresult ZRV4_VST3_CALL canResize() = 0;
    virtual tresult ZRV4_VST3_CALL checkSizeConstraint(ViewRect* rect) = 0;
    static constexpr Uid iid = makeUid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
};

// Optional interface of a view: the host tells it the scale of the screen
// (1.0 = 100 %) before or after attaching it and whenever it changes. A view
// that takes it (kResultTrue) asks for its new size with resizeView.
class IPlugViewContentScaleSupport : public FUnknown
{
  public:
    virtual tresult ZRV4_VST3_CALL setContentScaleFactor(float factor) = 0;
    static constexpr Uid iid = makeUid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
};

class IPlugFrame : public FUnknown
{
  public:
    // The view passes itself and the size it wants. After this call, the host sets the size
    // through onSize.
    virtual tresult ZRV4_VST3_CALL resizeView(IPlugView* view, ViewRect* newSize) = 0;
    static constexpr Uid iid = makeUid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
};

// Linux: the host's run loop, reached through the IPlugFrame object, calls
// the plug-in back for readable file descriptors and for timers.
class IEventHandler : public FUnknown
{
  public:
    // Called when a file descriptor registered with registerEventHandler becomes readable.
    virtual void ZRV4_VST3_CALL onFDIsSet(int fd) = 0;
    static constexpr Uid iid = makeUid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
};

class ITimerHandler : public FUnknown
{
  public:
    virtual void ZRV4_VST3_CALL onTimer() = 0;
    static constexpr Uid iid = makeUid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
};

class IRunLoop : public FUnknown
{
  public:
    // Each handler is tied to one file descriptor. unregisterEventHandler removes it by its
    // handler pointer.
    virtual tresult ZRV4_VST3_CALL registerEventHandler(IEventHandler* handler, int fd) = 0;
    virtual tresult ZRV4_VST3_CALL unregisterEventHandler(IEventHandler* handler) = 0;
    // milliseconds is the interval between onTimer calls. unregisterTimer stops them by the
    // handler pointer.
    virtual tresult ZRV4_VST3_CALL registerTimer(ITimerHandler* handler, uint64 milliseconds) = 0;
    virtual tresult ZRV4_VST3_CALL unregisterTimer(ITimerHandler* handler) = 0;
    static constexpr Uid iid = makeUid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
};

// The module's entry point: the host calls it once and releases the factory
// it returns when done.
using GetFactoryProc = IPluginFactory*(ZRV4_VST3_CALL*)();

} // namespace vst3
