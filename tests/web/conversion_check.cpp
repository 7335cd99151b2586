// The answers' number conversion and the number text of what it gives, for a
// fixed list of decimal texts: edge cases and a seeded run of random ones.
// Built natively and for the browser (run under Node), the two outputs must be
// the same byte for byte: the browser build converts with a C library of its
// own and has no floating from_chars.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "item_reader.h"
#include "number_text.h"

namespace {

const std::vector<std::string> edge_cases = {
    "0",
    "2.5",
    "0.75",
    "1e-1",
    "1E+1",
    ".5",
    "5.",
    "16777216",
    "16777217",
    "16777219",
    "1.000000059604644775390625",
    "1.0000000596046447753906249",
    "1.0000000596046447753906251",
    "3.4028234663852886e38",
    "3.4028235677973366e38",
    "3.4028235677973367e38",
    "1e39",
    "1.401298464324817e-45",
    "7.006492321624085e-46",
    "7.006492321624086e-46",
    "1e-46",
    "2.2250738585072014e-308",
    "4.9406564584124654e-324",
    "2.4703282292062327e-324",
    "2.4703282292062328e-324",
    "1e-400",
    "1.7976931348623157e308",
    "1.7976931348623159e308",
    "1e400",
    "123456789012345678901234567890",
    "0.000000000000000000000000000000000000000000001",
    "9999999999999999999999999999999999999999e-40",
    "00000000000000000000000000000001.5",
};

// A decimal text of 1 to 25 digits with or without a point and an exponent.
std::string random_text(uint64_t& state) {
    const auto next = [&state](uint32_t bound) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<uint32_t>(state >> 33) % bound;
    };
    const uint32_t digits = 1 + next(25);
    const uint32_t point = next(digits + 2);  // past the end: no point
    std::string text;
    for (uint32_t i = 0; i < digits; ++i) {
        if (i == point) text += '.';
        text += static_cast<char>('0' + next(10));
    }
    if (next(3) != 0) {
        text += next(2) != 0 ? 'e' : 'E';
        const int exponent = static_cast<int>(next(700)) - 350;
        text += std::to_string(exponent);
    }
    return text;
}

void show(const std::string& text) {
    const double wide = textio::item_to_real(text.c_str(), static_cast<int>(text.size()));
    const auto value = static_cast<float>(wide);
    uint64_t wide_bits = 0;
    uint32_t bits = 0;
    std::memcpy(&wide_bits, &wide, sizeof wide_bits);
    std::memcpy(&bits, &value, sizeof bits);
    const textio::NumberText number = textio::make_number_text(value, 7, true);
    std::printf("%s %016" PRIx64 " %08" PRIx32 " [%.*s]\n", text.c_str(), wide_bits, bits,
                static_cast<int>(number.length), number.bytes);
}

}  // namespace

int main() {
    for (const std::string& text : edge_cases)
        show(text);
    uint64_t state = 20261225;
    for (int n = 0; n < 20000; ++n)
        show(random_text(state));
    return 0;
}
