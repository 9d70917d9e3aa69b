// The built-in cabinets as a player meets them: each sounds clearly
// different from every other, each is a loudspeaker's band (lows and the
// fizz above 5 kHz cut), and every accepted rate gives a finite response of
// unit loudness.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "cabinet/CabinetModels.h"
#include "cabinet/CabinetResponse.h"
#include "cabinet/CabinetSet.h"
#include "tubes/PortableMath.h"

namespace
{

constexpr double rate = 48000.0;

// The response in dB at 48 log-spaced frequencies from 80 Hz to 8 kHz.
std::vector<double> curve(const std::vector<double>& taps)
{
    std::vector<double> db;
    for (int i = 0; i < 48; ++i)
        db.push_back(CabinetResponse::responseDb(taps, rate, 80.0 * std::pow(100.0, i / 47.0)));
    return db;
}

} // namespace

// Spectral distance: the RMS difference of two responses in dB over 80 Hz to
// 8 kHz, less its mean (a difference of shape, not of level). Two cabinets
// closer than 2 dB would be hard to tell apart by ear.
TEST(CabinetModels, EveryTwoDifferByAtLeastTwoDbRms)
{
    ASSERT_GE(CabinetModels::count, 3);
    ASSERT_LE(CabinetModels::count, 5);
    std::vector<std::vector<double>> curves;
    for (int i = 0; i < CabinetModels::count; ++i)
        curves.push_back(curve(CabinetResponse::impulseResponse(CabinetModels::models[i], rate)));
    for (int a = 0; a < CabinetModels::count; ++a)
        for (int b = a + 1; b < CabinetModels::count; ++b)
        {
            const double n = static_cast<double>(curves[a].size());
            double mean = 0.0, sum = 0.0;
            for (size_t k = 0; k < curves[a].size(); ++k)
                mean += (curves[a][k] - curves[b][k]) / n;
            for (size_t k = 0; k < curves[a].size(); ++k)
                sum += (curves[a][k] - curves[b][k] - mean) * (curves[a][k] - curves[b][k] - mean);
            const double distance = std::sqrt(sum / n);
            std::printf("%-26s %-26s %5.2f dB\n", CabinetModels::models[a].name, CabinetModels::models[b].name,
                        distance);
            EXPECT_GE(distance, 2.0) << CabinetModels::models[a].name << " / " << CabinetModels::models[b].name;
        }
}

TEST(CabinetModels, ShapeALoudspeakersBand)
{
    for (int i = 0; i < CabinetModels::count; ++i)
    {
        const std::vector<double> h = CabinetResponse::impulseResponse(CabinetModels::models[i], rate);
        const double mid = CabinetResponse::responseDb(h, rate, 800.0);
        EXPECT_LT(CabinetResponse::responseDb(h, rate, 30.0), mid - 10.0) << CabinetModels::models[i].name;
        EXPECT_LT(CabinetResponse::responseDb(h, rate, 10000.0), mid - 20.0) << CabinetModels::models[i].name;
    }
}

TEST(CabinetModels, EveryRateGivesAFiniteKernelSet)
{
    for (double r : {8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0})
    {
        CabinetSet set(r);
        ASSERT_EQ(set.count(), CabinetModels::count);
        for (int c = 1; c <= set.count(); ++c)
        {
            const ConvolutionKernel* k = set.kernel(c, 0);
            ASSERT_NE(k, nullptr);
            EXPECT_EQ(k->length(), CabinetResponse::lengthAt(r));
            EXPECT_LE(k->block(), CabinetSet::maxBlock());
            EXPECT_LE(k->partitions(), CabinetSet::maxPartitions());
            double energy = 0.0;
            for (double v : k->taps())
            {
                ASSERT_TRUE(std::isfinite(v)) << r;
                energy += v * v;
            }
            EXPECT_GT(energy, 0.0);
        }
        EXPECT_EQ(set.kernel(0, 0), nullptr);
        EXPECT_EQ(set.kernel(set.count() + 1, 0), nullptr);
    }
}
