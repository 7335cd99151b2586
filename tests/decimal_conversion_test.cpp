// The answers' decimal conversion against the C++ library's from_chars, which
// rounds correctly: the same double and the same range error, bit for bit, on
// the edges of the exact path and on texts made at random.
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>
#include <string>

#include "decimal_conversion.h"

namespace {

struct Converted {
    std::errc error;
    uint64_t bits;
};

Converted ours(const std::string& text) {
    double value = -1.0;
    const std::errc error =
        textio::decimal_to_double(text.data(), text.data() + text.size(), value);
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return {error, bits};
}

Converted reference(const std::string& text) {
    double value = -1.0;
    const auto result =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return {result.ec, bits};
}

void expect_as_reference(const std::string& text) {
    const Converted got = ours(text);
    const Converted want = reference(text);
    EXPECT_EQ(got.error, want.error) << text;
    if (want.error == std::errc{}) {
        EXPECT_EQ(got.bits, want.bits) << text;
    }
}

TEST(DecimalConversion, EdgesOfTheExactPathAsTheReference) {
    for (const char* text :
         {"0", "000", "0.0", ".5", "5.", "2.5", "0.1", "1.2", "860", "0.0734",
          // the significand on each side of 2^53
          "9007199254740992", "9007199254740993", "9007199254740991.5", "900719925474099.3",
          "90071992547409921", "0.9007199254740993",
          // the power of ten on each side of 10^22
          "1e22", "1e23", "1e-22", "1e-23", "123e20", "123e21", "1.5e-21", "15e-23", "4.35e+10",
          "4.35E-10", "7e0", "7e+0", "7e-0",
          // many digits, leading and trailing zeros
          "0.000000000000000000000000000001", "100000000000000000000000",
          "2.50000000000000000000000000", "00000000000000000000000000002.5",
          "3.14159265358979323846264338327950288",
          // halfway cases and out of range
          "9007199254740993e0", "2.2250738585072011e-308", "4.9e-324", "2e-324", "1e-400", "1e309",
          "1.7976931348623157e308", "1.7976931348623159e308", "0e999999", "1e99999999999"}) {
        expect_as_reference(text);
    }
}

TEST(DecimalConversion, RandomTextsAsTheReference) {
    std::mt19937_64 random(20261225);
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        const int digits = 1 + static_cast<int>(random() % 24);
        const int point = static_cast<int>(random() % (digits + 2)) - 1;  // -1: none
        for (int d = 0; d < digits; ++d) {
            if (d == point) text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        if (random() % 3 == 0) {
            text += random() % 2 ? 'e' : 'E';
            const int sign = static_cast<int>(random() % 3);
            if (sign == 1) text += '-';
            if (sign == 2) text += '+';
            text += std::to_string(random() % 60);
        }
        expect_as_reference(text);
        if (HasFailure()) break;
    }
}

}  // namespace
