#include "number_text.h"

#include <gtest/gtest.h>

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

TEST(NumberText, WithoutSignPlaceAndOtherDigitCounts) {
    EXPECT_EQ(make_number_text(2.0f, 7, false).view(), "2");
    EXPECT_EQ(make_number_text(28.7f, 16, false).view(), "28.70000076293945");
    EXPECT_EQ(make_number_text(28.7f, 3, true).view(), " 28.7");
    EXPECT_EQ(make_number_text(1.0f, 0, true).length, 0);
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

}  // namespace
}  // namespace textio
