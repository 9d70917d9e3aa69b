// The module's compiled-in resources, found by number: the stand-in for the
// resource section of a Windows module. The module links one definition of
// findModuleResource (the generated table under resources/).
#pragma once

#include <cstddef>

struct ModuleResource
{
    const unsigned char* data = nullptr;
    size_t size = 0;
};

// The bytes of resource id, or an empty record when the module has none.
ModuleResource findModuleResource(long id);

// The scales, in percent, at which the module's images are drawn.
constexpr int kImageScales[] = {100, 150, 200};

constexpr bool isImageScale(int percent)
{
    return percent == 100 || percent == 150 || percent == 200;
}

// The resource of image id drawn at percent: id itself at 100 %, 15000 + id at
// 150 %, 20000 + id at 200 %.
constexpr long scaledResourceId(long id, int percent)
{
    return percent == 100 ? id : id + 100L * percent;
}

// A length of 100 % pixels at percent, rounded half up as the artwork is drawn
// (lengths and positions are never negative).
constexpr long scaledLength(long length, int percent)
{
    return (length * percent + 50) / 100;
}
