#include "exact_arithmetic.h"

#include <gtest/gtest.h>

#include <string>

namespace textio {
namespace {

constexpr uint64_t all_ones = ~uint64_t{0};

struct ProductCase {
    uint64_t a;
    uint64_t b;
    Wide product;
};

TEST(ExactArithmetic, TwoWordProductIsTheFullProduct) {
    const ProductCase cases[] = {
        {0, all_ones, {0, 0}},
        {1, all_ones, {0, all_ones}},
        {all_ones, all_ones, {all_ones - 1, 1}},
        {uint64_t{1} << 32, uint64_t{1} << 32, {1, 0}},
        {uint64_t{1} << 63, 2, {1, 0}},
        {0xffffffffu, 0xffffffffu, {0, 0xfffffffe00000001u}},
        {0x123456789abcdef0u, 0x0fedcba987654321u, {0x0121fa00ad77d742u, 0x2236d88fe5618cf0u}},
    };
    for (const ProductCase& c : cases) {
        EXPECT_EQ(multiply_words(c.a, c.b), c.product) << c.a << " * " << c.b;
        EXPECT_EQ(multiply(c.a, c.b), c.product) << c.a << " * " << c.b;
    }
    // A word times a wide value keeps the low 128 bits.
    EXPECT_EQ(multiply(3, Wide{1, all_ones}), (Wide{5, all_ones - 2}));
}

TEST(ExactArithmetic, CarriesBorrowsAndShiftsCrossTheWords) {
    EXPECT_EQ(add(Wide{0, all_ones}, Wide{0, 1}), (Wide{1, 0}));
    EXPECT_EQ(subtract(Wide{1, 0}, Wide{0, 1}), (Wide{0, all_ones}));
    EXPECT_TRUE(less(Wide{0, all_ones}, Wide{1, 0}));
    EXPECT_FALSE(less(Wide{1, 0}, Wide{1, 0}));

    const Wide x{0x8000000000000001u, 0x8000000000000003u};
    EXPECT_EQ(shift_left(x, 0), x);
    EXPECT_EQ(shift_left(x, 1), (Wide{0x0000000000000003u, 0x0000000000000006u}));
    EXPECT_EQ(shift_left(x, 64), (Wide{0x8000000000000003u, 0}));
    EXPECT_EQ(shift_left(x, 127), (Wide{0x8000000000000000u, 0}));
    EXPECT_EQ(shift_right(x, 0), x);
    EXPECT_EQ(shift_right(x, 1), (Wide{0x4000000000000000u, 0xc000000000000001u}));
    EXPECT_EQ(shift_right(x, 64), (Wide{0, 0x8000000000000001u}));
    EXPECT_EQ(shift_right(x, 127), (Wide{0, 1}));
    EXPECT_EQ(low_bits(x, 0), (Wide{0, 0}));
    EXPECT_EQ(low_bits(x, 2), (Wide{0, 3}));
    EXPECT_EQ(low_bits(x, 64), (Wide{0, x.low}));
    EXPECT_EQ(low_bits(x, 65), (Wide{1, x.low}));
    EXPECT_EQ(low_bits(x, 127), (Wide{1, x.low}));
}

std::string decimal_of(BigNumber n) {
    std::string reversed;
    while (!n.is_zero())
        reversed += static_cast<char>('0' + n.divide(10));
    return {reversed.rbegin(), reversed.rend()};
}

TEST(ExactArithmetic, BigNumberHoldsPowersBeyondTwoWords) {
    BigNumber two_to_100(1);
    two_to_100.multiply_by_power(2, 100);
    EXPECT_EQ(decimal_of(two_to_100), "1267650600228229401496703205376");
    EXPECT_EQ(two_to_100.bit_width(), 101u);
    EXPECT_EQ(two_to_100.word(1), uint64_t{1} << 36);
    EXPECT_EQ(two_to_100.word(0), 0u);

    // The widest exact expansion: the greatest mantissa times 5^149.
    BigNumber widest(0xffffff);
    widest.multiply_by_power(5, 149);
    EXPECT_EQ(widest.bit_width(), 370u);

    BigNumber one_more = two_to_100;
    one_more.multiply(1);
    EXPECT_EQ(compare(one_more, two_to_100), 0);
    EXPECT_EQ(compare(BigNumber(all_ones), two_to_100), -1);
    EXPECT_EQ(compare(two_to_100, BigNumber(0)), 1);
    EXPECT_TRUE(BigNumber(0).is_zero());
}

}  // namespace
}  // namespace textio
