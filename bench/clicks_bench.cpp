// The click of every parameter change that switches or jumps: a 110 Hz sine
// at -20 dBFS through the effect core, the change between two blocks of 256,
// and the energy above 6 kHz in the 20 ms after it beyond both steady states
// (tests/shell/ClickEnergy.h), in each channel at 44.1 and 96 kHz.
//
//   zrv4-bench-clicks
#include "tests/shell/ClickEnergy.h"

#include <cstdio>

int main()
{
    using namespace click_energy;
    const float channels[] = {0.0f, 0.5f, 1.0f};
    const double rates[] = {44100.0, 96000.0};
    std::printf("Click energy above 6 kHz, dBFS (-300: none)\n\n");
    std::printf("%-30s %8s %8s %8s %8s %8s %8s\n", "Change", "Clean", "Rhythm", "Lead", "Clean", "Rhythm",
                "Lead");
    std::printf("%-30s %8s %8s %8s %8s %8s %8s\n", "", "44.1k", "44.1k", "44.1k", "96k", "96k", "96k");
    double worst = -300.0;
    auto table = [&](std::vector<Case> (*cases)(float), bool counts)
    {
        for (size_t i = 0; i < cases(0.0f).size(); ++i)
        {
            std::printf("%-30s", cases(0.0f)[i].name);
            for (double rate : rates)
                for (float channel : channels)
                {
                    const double db = clickDb(rate, cases(channel)[i]);
                    std::printf(" %8.1f", db);
                    if (counts)
                        worst = db > worst ? db : worst;
                }
            std::printf("\n");
            std::fflush(stdout);
        }
    };
    table(changes, true);
    std::printf("For comparison, the tone circuits' own glides:\n");
    table(glides, false);
    std::printf("\nLoudest change (above the comparison): %.1f dBFS\n", worst);
    return 0;
}
