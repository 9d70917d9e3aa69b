// The panel images through the toolkit's decoder, for the expected panel of
// the Windows screenshot tests (on Linux the editor tests decode them with
// libpng and find the same pixels).
#pragma once

#include <cstdint>

#include "tests/editor/ExpectedPanel.h"
#include "toolkit/CBitmap.h"

inline expected_panel::Image decode(long id)
{
    expected_panel::Image out;
    CBitmap* bitmap = new CBitmap(id);
    if (bitmap->isLoaded())
    {
        out.width = static_cast<int>(bitmap->getWidth());
        out.height = static_cast<int>(bitmap->getHeight());
        out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
        uint8_t* p = out.rgba.data();
        for (long y = 0; y < bitmap->getHeight(); ++y)
            for (long x = 0; x < bitmap->getWidth(); ++x, p += 4)
            {
                const uint32_t argb = bitmap->getPixel(x, y);
                p[0] = static_cast<uint8_t>(argb >> 16);
                p[1] = static_cast<uint8_t>(argb >> 8);
                p[2] = static_cast<uint8_t>(argb);
                p[3] = static_cast<uint8_t>(argb >> 24);
            }
    }
    bitmap->forget();
    return out;
}
