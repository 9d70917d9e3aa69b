// A compiled-in image of the module decoded with libpng, independently of the
// toolkit's decoder, for the expected faces of ExpectedPanel.h.
#pragma once

#include <png.h>

#include "shell/ParameterTable.h"
#include "tests/editor/ExpectedPanel.h"
#include "toolkit/ModuleResources.h"

namespace expected_panel
{
// Empty when the module has no such image or it does not decode.
inline Image decodeResource(long id)
{
    Image out;
    const ModuleResource resource = findModuleResource(id);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (resource.data == nullptr || !png_image_begin_read_from_memory(&image, resource.data, resource.size))
        return out;
    image.format = PNG_FORMAT_RGBA;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr))
    {
        out.width = static_cast<int>(image.width);
        out.height = static_cast<int>(image.height);
    }
    return out;
}

// The front face with every parameter at its default, at a scale: what a
// freshly made plug-in's editor shows.
inline std::vector<uint32_t> defaultFront(int percent)
{
    float values[kNumParameters];
    for (int32_t i = 0; i < kNumParameters; ++i)
        values[i] = ParameterTable::info(i).defaultValue;
    return expectedPanel(decodeResource, false, values, -1, 0, percent);
}
} // namespace expected_panel
