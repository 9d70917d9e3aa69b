// A compiled-in panel image decoded with libpng, independently of the
// toolkit's own decoder: the input of the expected faces on Linux.
#pragma once

#include <png.h>

#include "tests/editor/ExpectedPanel.h"
#include "toolkit/ModuleResources.h"

inline expected_panel::Image decodeResource(long id)
{
    expected_panel::Image out;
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
