#include "tests/host/UserImpulseState.h"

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
    // Two decaying resonances, from basic arithmetic only, so that every
    // platform's test makes the same samples.
    double l1 = 0.0, l2 = 0.0, r1 = 0.0, r2 = 0.0;
    for (int n = 0; n < 24000; ++n)
    {
        const double kick = n == 0 ? 0.05 : 0.0;
        const double l = kick + 1.9959 * l1 - 0.9993 * l2;
        const double r = kick + 1.9912 * r1 - 0.9996 * r2;
        l2 = l1, l1 = l, r2 = r1, r1 = r;
        ir.left.push_back(static_cast<float>(l));
        ir.right.push_back(static_cast<float>(r));
    }
    return StateChunk::write(values, &ir);
}
