#include "tests/host/UserImpulseState.h"

#include <cmath>

#include "cabinet/UserImpulse.h"
#include "shell/ParameterTable.h"
#include "shell/StateChunk.h"

std::vector<uint8_t> userImpulseState()
{
    float values[kNumParameters];
    for (int32_t i = 0; i < kNumParameters; ++i)
        values[i] = ParameterTable::info(i).defaultValue;
    values[kCabinet] = 1.0f;
    values[kPluginMode] = 1.0f;
    UserImpulse ir;
    ir.name = "Room 57";
    ir.rate = 96000.0;
    for (int n = 0; n < 24000; ++n)
    {
        const double t = n / ir.rate;
        ir.left.push_back(static_cast<float>(std::exp(-t / 0.03) * std::cos(2.0 * M_PI * 900.0 * t)));
        ir.right.push_back(static_cast<float>(std::exp(-t / 0.05) * std::cos(2.0 * M_PI * 1300.0 * t)));
    }
    return StateChunk::write(values, &ir);
}
