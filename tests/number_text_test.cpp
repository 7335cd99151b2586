#include "number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

namespace textio {
namespace {

struct NumberCase {
    float value;
    const char* text;
};

TEST(NumberText, FollowsSevenDigitGeneralFormWithSignPlace) {
    const NumberCase cases[] = {
        {0.0f, " 0"},
        {0.5f, " 0.5"},
        {2.0f, " 2"},
        {28.7f, " 28.7"},
        {45.2025f, " 45.2025"},
        {123456.7f, " 123456.7"},
        {1234567.0f, " 1234567"},
        {10000000.0f, " 1e+07"},
        {12345678.0f, " 1.234568e+07"},
        {0.0001f, " 0.0001"},
        {0.00001f, " 1e-05"},
        {1.0f / 3.0f, " 0.3333333"},
        {-3.25f, "-3.25"},
        {-0.0f, "-0"},
        {260.7599792480469f, " 260.76"},
        {5.215199f, " 5.215199"},
        {3.4028235e38f, " 3.402823e+38"},
        {1e-45f, " 1.401298e-45"},
        {std::numeric_limits<float>::infinity(), " inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {std::numeric_limits<float>::quiet_NaN(), " nan"},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(make_number_text(c.value, 7, true).view(), c.text) << c.text;
    }
}

TEST(NumberText, ExactTiesRoundToEven) {
    // 12345675 and 12345685 are exact floats halfway between two 7-digit texts.
    EXPECT_EQ(make_number_text(12345675.0f, 7, true).view(), " 1.234568e+07");
    EXPECT_EQ(make_number_text(12345685.0f, 7, true).view(), " 1.234568e+07");
}

float float_of(uint32_t bits) {
    return std::bit_cast<float>(bits);
}

TEST(NumberText, RoundsHalfwayValuesToTheEvenLastDigit) {
    const NumberCase cases[] = {
        {1.0234375f, " 1.023438"},  // last kept digit 7: up
        {1.0078125f, " 1.007812"},  // last kept digit 2: stays
        {0.033203125f, " 0.03320312"},
        {-1.0234375f, "-1.023438"},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(make_number_text(c.value, 7, true).view(), c.text) << c.text;
    }
}

TEST(NumberText, CarriesIntoTheNextPowerOfTenAndItsLayout) {
    const NumberCase cases[] = {
        {999999.97f, " 1000000"},
        {999999.94f, " 999999.9"},
        {float_of(0x38d1b717), " 0.0001"},  // 9.99999975e-05
        {float_of(0x38d1b716), " 9.999999e-05"},
        {float_of(0x7e967699), " 1e+38"},  // 9.99999968e+37
        {1e15f, " 1e+15"},
        {9999999.0f, " 9999999"},
        {16777215.0f, " 1.677722e+07"},
        {123456789.0f, " 1.234568e+08"},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(make_number_text(c.value, 7, true).view(), c.text) << c.text;
    }
}

TEST(NumberText, ReachesSubnormalsAndTheWidestProducts) {
    const NumberCase cases[] = {
        {float_of(0x00000001), " 1.401298e-45"},
        {float_of(0x007fffff), " 1.175494e-38"},  // the greatest subnormal
        {float_of(0x00800000), " 1.175494e-38"},  // the least normal
        {float_of(0x006ce3ee), " 9.999999e-39"},  // mantissa * 5^45 takes all 128 bits
        {float_of(0x7f7fffff), " 3.402823e+38"},
        {8388608.0f, " 8388608"},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(make_number_text(c.value, 7, true).view(), c.text) << c.text;
    }
}

TEST(NumberText, InfinityAndNanKeepTheirSigns) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(make_number_text(-nan, 7, true).view(), "-nan");
    EXPECT_EQ(make_number_text(nan, 7, false).view(), "nan");
    EXPECT_EQ(make_number_text(std::numeric_limits<float>::infinity(), 7, false).view(), "inf");
    EXPECT_EQ(make_number_text(-0.0f, 7, false).view(), "-0");
}

struct DigitsCase {
    float value;
    int digits;
    const char* text;
};

TEST(NumberText, OtherDigitCountsRoundTheExactValue) {
    const DigitsCase cases[] = {
        {9.5f, 1, "1e+01"},  // a tie, 9 odd: up and into the next power
        {8.5f, 1, "8"},
        {0.00015f, 1, "0.0002"},  // stored just above the tie
        {0.00015f, 17, "0.0001500000071246177"},
        {float_of(0x007fffff), 2, "1.2e-38"},
        {float_of(0x00000001), 17, "1.4012984643248171e-45"},
        {float_of(0x7f7fffff), 17, "3.4028234663852886e+38"},
        {1e15f, 17, "999999986991104"},
        {0.1f, 9, "0.100000001"},
        {16777215.0f, 9, "16777215"},
        {float_of(0x38d1b717), 17, "9.9999997473787516e-05"},
        {-0.0f, 17, "-0"},
    };
    for (const DigitsCase& c : cases) {
        EXPECT_EQ(make_number_text(c.value, c.digits, false).view(), c.text) << c.text;
    }
    EXPECT_EQ(make_number_text(1.0f, 18, true).length, 0);
}

TEST(NumberText, SevenDigitsAgreeWithTheWholeDecimalExpansion) {
    // A prime stride reaches every exponent with many mantissas; the C
    // library's own texts are checked on every pattern by the exhaustive run.
    for (uint64_t bits = 0; bits < (uint64_t{1} << 32); bits += 65521) {
        const float value = float_of(static_cast<uint32_t>(bits));
        ASSERT_EQ(make_number_text(value, 7, true).view(), exact_number_text(value, 7, true).view())
            << std::hex << bits;
    }
}

TEST(NumberText, WithoutSignPlaceAndOtherDigitCounts) {
    EXPECT_EQ(make_number_text(2.0f, 7, false).view(), "2");
    EXPECT_EQ(make_number_text(28.7f, 16, false).view(), "28.70000076293945");
    EXPECT_EQ(make_number_text(28.7f, 3, true).view(), " 28.7");
    // "%.0g" asks for one significant digit.
    EXPECT_EQ(make_number_text(28.7f, 0, true).view(), " 3e+01");
    EXPECT_EQ(make_number_text(1.0f, -1, true).length, 0);
}

TEST(NumberTextCache, GivesTheConversionOfEveryValueWhateverShareItsSlot) {
    NumberTextCache cache;
    // Far more values than slots, each asked twice in turn, so slots are
    // shared and refilled.
    for (int round = 0; round < 2; ++round) {
        for (int k = -500; k < 500; ++k) {
            const float value = static_cast<float>(k) * 0.37f;
            ASSERT_EQ(cache.text_of(value).view(), make_number_text(value, 7, true).view())
                << value;
        }
    }
    EXPECT_EQ(cache.text_of(-0.0f).view(), "-0");
    EXPECT_EQ(cache.text_of(0.0f).view(), " 0");
}

TEST(NumberTextCache, TwoValuesOfOneSetAskedInTurnAreConvertedOnceEach) {
    // Two values whose hash picks the same set, found the way the cache hashes.
    const auto set_of = [](float value) { return (float_bits(value) * 2654435761u) >> 24; };
    const float first = 28.7f;
    float second = 29.0f;
    while (set_of(second) != set_of(first))
        second += 1.0f;
    NumberTextCache cache;
    for (int round = 0; round < 10; ++round) {
        EXPECT_EQ(cache.text_of(first).view(), " 28.7");
        EXPECT_EQ(cache.text_of(second).view(), make_number_text(second, 7, true).view());
    }
    EXPECT_EQ(cache.conversions(), 2u);
    // A third value of the set takes the way used longest ago.
    float third = second + 1.0f;
    while (set_of(third) != set_of(first))
        third += 1.0f;
    cache.text_of(second);
    cache.text_of(third);
    cache.text_of(second);
    EXPECT_EQ(cache.conversions(), 3u);
    cache.text_of(first);
    EXPECT_EQ(cache.conversions(), 4u);
}

}  // namespace
}  // namespace textio
