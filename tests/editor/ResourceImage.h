// The expected face of a freshly made plug-in's editor, from the compiled-in
// images decoded with libpng: for the format tests on Linux.
#pragma once

#include "shell/ParameterTable.h"
#include "tests/editor/DecodedResource.h"
#include "tests/editor/ExpectedPanel.h"

namespace expected_panel
{
// The front face with every parameter at its default, at a scale.
inline std::vector<uint32_t> defaultFront(int percent)
{
    float values[kNumParameters];
    for (int32_t i = 0; i < kNumParameters; ++i)
        values[i] = ParameterTable::info(i).defaultValue;
    return expectedPanel(decodeResource, false, values, -1, 0, percent);
}
} // namespace expected_panel
