#include "mix_table.h"

#include <gtest/gtest.h>

#include <string>

#include "number_text.h"

namespace calc {
namespace {

std::string shown(float value) {
    return std::string(textio::make_number_text(value, 7, false).view());
}

TEST(MixTable, RowsAreFoundByExactValue) {
    EXPECT_EQ(find_mix_row(2.0f)->Ccim1, 344.0f);
    EXPECT_EQ(find_mix_row(1.99999999f)->Ccim1, 344.0f);
    EXPECT_EQ(find_mix_row(5.0f)->Ccim1, 514.0f);
    for (float none : {0.0f, 6.0f, 2.5f, -1.0f, 1.0000001f})
        EXPECT_FALSE(find_mix_row(none)) << none;
}

TEST(MixTable, BoxVolumesAreStoredAsTheNearestFloatOfTheDoubleProduct) {
    const double expected[5][2] = {{37.64249801635742, 44.099998474121094},
                                   {45.20249938964844, 52.91999816894531},
                                   {45.20249938964844, 44.25749969482422},
                                   {33.86249923706055, 52.91999816894531},
                                   {45.20249938964844, 35.279998779296875}};
    const char* printed[5][2] = {{"37.6425", "44.1"},
                                 {"45.2025", "52.92"},
                                 {"45.2025", "44.2575"},
                                 {"33.8625", "52.92"},
                                 {"45.2025", "35.28"}};
    for (int mix = 0; mix < 5; ++mix) {
        MixResults r = compute_quantities(mix_table[static_cast<std::size_t>(mix)], 1.0f);
        EXPECT_DOUBLE_EQ(r.Vpare, expected[mix][0]) << mix + 1;
        EXPECT_DOUBLE_EQ(r.Vpbrt, expected[mix][1]) << mix + 1;
        EXPECT_EQ(shown(r.Vpare), printed[mix][0]);
        EXPECT_EQ(shown(r.Vpbrt), printed[mix][1]);
    }
}

TEST(MixTable, UnitVolumeGivesThePerCubicMetreAmounts) {
    const char* expected[5][3] = {{"4.92", "11.55609", "9.863946"},
                                  {"6.88", "10.75162", "6.878307"},
                                  {"7.48", "11.68077", "7.456363"},
                                  {"7.74", "12.07826", "7.728647"},
                                  {"10.28", "8.030529", "10.28912"}};
    for (int mix = 0; mix < 5; ++mix) {
        const MixRow& row = mix_table[static_cast<std::size_t>(mix)];
        MixResults r = compute_quantities(row, 1.0f);
        EXPECT_EQ(r.Ccim, row.Ccim1);
        EXPECT_EQ(r.Care, row.Care1);
        EXPECT_EQ(r.Cbrt, row.Cbrt1);
        EXPECT_EQ(r.Cagua, row.Cagua1);
        EXPECT_EQ(shown(r.Nscim), expected[mix][0]) << mix + 1;
        EXPECT_EQ(shown(r.Npare), expected[mix][1]) << mix + 1;
        EXPECT_EQ(shown(r.Nbrt), expected[mix][2]) << mix + 1;
    }
}

TEST(MixTable, EveryStepReadsTheStoredFloatOfTheStepBefore) {
    MixResults r = compute_quantities(mix_table[0], 1.06f);
    EXPECT_EQ(static_cast<double>(r.Ccim), 260.7599792480469);
    EXPECT_EQ(shown(r.Ccim), "260.76");
    EXPECT_EQ(shown(r.Nscim), "5.215199");
    EXPECT_EQ(shown(compute_quantities(mix_table[0], 0.27f).Ccim), "66.42001");
    // Rounding hpare * 15.75 to a float before the division would give 26.87904.
    EXPECT_EQ(shown(compute_quantities(mix_table[1], 2.5f).Npare), "26.87905");
}

TEST(MixTable, ZeroAndNegativeVolumesAreCalculatedAsGiven) {
    MixResults zero = compute_quantities(mix_table[2], 0.0f);
    for (float v :
         {zero.Ccim, zero.Care, zero.Cbrt, zero.Cagua, zero.Nscim, zero.Npare, zero.Nbrt}) {
        EXPECT_EQ(v, 0.0f);
    }
    EXPECT_EQ(shown(zero.Vpare), "45.2025");
    MixResults negative = compute_quantities(mix_table[2], -1.0f);
    EXPECT_EQ(shown(negative.Ccim), "-374");
    EXPECT_EQ(shown(negative.Nscim), "-7.48");
    EXPECT_EQ(shown(negative.Npare), "-11.68077");
}

TEST(MixTable, CalculateMixLeavesTheLastCalculationForAnUnknownMix) {
    Calculation c;
    ASSERT_TRUE(calculate_mix(c, 2.0f, 2.5f));
    EXPECT_EQ(c.results.Ccim, 860.0f);
    EXPECT_FALSE(calculate_mix(c, 7.0f, 1.0f));
    EXPECT_EQ(c.results.Ccim, 860.0f);
}

}  // namespace
}  // namespace calc
