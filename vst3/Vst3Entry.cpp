// The module's entry points and its class factory: one class, the effect.
// Linux hosts call ModuleEntry before and ModuleExit after everything else,
// Windows hosts InitDll and ExitDll; GetPluginFactory is the same on both.
#include <cstring>
#include <new>
#include <type_traits>

#include "shell/HostText.h"
#include "shell/ModuleExport.h"
#include "shell/Product.h"
#include "vst3/Vst3Object.h"
#include "vst3/ZRV4Vst3.h"

using namespace vst3;

namespace
{

constexpr const char* category = "Audio Module Class";
constexpr const char* subCategories = "Fx|Distortion";
// The interface version the declarations follow.
constexpr const char* sdkVersion = "VST 3.7.9";

// The class's description in each of the three records: PClassInfo2 adds four
// fields to PClassInfo, and PClassInfoW has them as UTF-16 text.
template <typename Info> tresult describeClass(int32 index, Info* info)
{
    if (index != 0 || info == nullptr)
        return kInvalidArgument;
    std::memset(info, 0, sizeof *info);
    std::memcpy(info->cid, ZRV4Vst3::classId.bytes, 16);
    info->cardinality = PClassInfo::kManyInstances;
    HostText::widen(info->category, category);
    HostText::widen(info->name, Product::name);
    if constexpr (!std::is_same_v<Info, PClassInfo>)
    {
        HostText::widen(info->subCategories, subCategories);
        HostText::widen(info->vendor, Product::vendor);
        HostText::widen(info->version, ZRV4_VERSION);
        HostText::widen(info->sdkVersion, sdkVersion);
    }
    return kResultOk;
}

// A static object: reference counting has nothing to free.
class Factory final
    : public Object<Factory, Bases<FUnknown, IPluginFactory, IPluginFactory2>, IPluginFactory3>
{
  public:
    uint32 ZRV4_VST3_CALL addRef() override { return 1; }
    uint32 ZRV4_VST3_CALL release() override { return 1; }

    tresult ZRV4_VST3_CALL getFactoryInfo(PFactoryInfo* info) override
    {
        if (info == nullptr)
            return kInvalidArgument;
        std::memset(info, 0, sizeof *info);
        HostText::widen(info->vendor, Product::vendor);
        info->flags = PFactoryInfo::kUnicode;
        return kResultOk;
    }
    int32 ZRV4_VST3_CALL countClasses() override { return 1; }
    tresult ZRV4_VST3_CALL getClassInfo(int32 index, PClassInfo* info) override
    {
        return describeClass(index, info);
    }
    tresult ZRV4_VST3_CALL getClassInfo2(int32 index, PClassInfo2* info) override
    {
        return describeClass(index, info);
    }
    tresult ZRV4_VST3_CALL getClassInfoUnicode(int32 index, PClassInfoW* info) override
    {
        return describeClass(index, info);
    }
    tresult ZRV4_VST3_CALL setHostContext(FUnknown* /*context*/) override { return kResultOk; }

    tresult ZRV4_VST3_CALL createInstance(FIDString cid, FIDString iid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        *obj = nullptr;
        if (cid == nullptr || iid == nullptr || !sameUid(cid, ZRV4Vst3::classId))
            return kNoInterface;
        ZRV4Vst3* effect = new (std::nothrow) ZRV4Vst3();
        if (effect == nullptr)
            return kOutOfMemory;
        const tresult result = effect->queryInterface(iid, obj);
        static_cast<IComponent*>(effect)->release(); // the interface asked for holds the reference
        return result;
    }
};

Factory factory;

} // namespace

extern "C" ZRV4_EXPORT IPluginFactory* ZRV4_VST3_CALL GetPluginFactory()
{
    return &factory;
}

// Nothing to set up or tear down per module: each effect builds its core.
#if defined(_WIN32)
extern "C" bool InitDll()
{
    return true;
}
extern "C" bool ExitDll()
{
    return true;
}
#else
extern "C" ZRV4_EXPORT bool ModuleEntry(void* /*sharedLibraryHandle*/)
{
    return true;
}
extern "C" ZRV4_EXPORT bool ModuleExit()
{
    return true;
}
#endif
