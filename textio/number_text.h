// The number text of a 32-bit float: "%.7g" with a sign place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace textio {

// The float's bit pattern, as std::bit_cast gives it; not every C++ library of
// the supported builds has that.
inline uint32_t float_bits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

struct NumberText {
    char bytes[24] = {};
    uint8_t length = 0;
    std::string_view view() const { return {bytes, length}; }
};

// The value's "%g" form with `digits` significant digits (1 to 17; 0 counts
// as 1, as it does for the C conversion, and other counts give none): exact,
// rounded half to even on the exact value, with two-digit exponents and "inf",
// "-inf", "nan" and "-nan", alike on every platform and with no library
// conversion. With the sign place a non-negative text gets a blank in front.
// Empty when the text would not fit in digits + 7 characters.
NumberText make_number_text(float value, int digits, bool sign_place);

// The same texts from the value's whole decimal expansion: what
// make_number_text gives for digit counts other than 7, and slower.
NumberText exact_number_text(float value, int digits, bool sign_place);

// The number texts of the values printed last: a report shows the same row
// values every time, and a hit costs less than a conversion. Two ways a set,
// so that two values that hash alike do not take turns at one slot; the table
// is made at the first conversion, as many runs convert nothing.
class NumberTextCache {
  public:
    NumberTextCache() = default;
    NumberTextCache(const NumberTextCache&) = delete;
    NumberTextCache& operator=(const NumberTextCache&) = delete;

    // Inline: a hit is a few instructions.
    const NumberText& text_of(float value) {
        const uint32_t bits = float_bits(value);
        if (sets_ != nullptr) {
            // A multiplicative hash spreads nearby values over the sets.
            Set& set = sets_[(bits * 2654435761u) >> (32 - set_bits)];
            // A text of seven digits is never empty: an empty way is unfilled.
            for (uint8_t way = 0; way < 2; ++way) {
                if (set.bits[way] == bits && set.text[way].length != 0) {
                    set.recent = way;
                    return set.text[way];
                }
            }
        }
        return fill(value, bits);
    }

    // Conversions made so far: what the benchmark reports as misses.
    uint64_t conversions() const { return conversions_; }

  private:
    // Room for the rows of all five mixes and many calculations' results, so
    // that a batch of varied answers converts only its new values.
    static constexpr int set_bits = 8;
    static constexpr std::size_t sets = std::size_t{1} << set_bits;
    // The keys first, so that a look-up reads one cache line.
    struct Set {
        uint32_t bits[2] = {};
        uint8_t recent = 0;  // the way used last; a miss replaces the other
        NumberText text[2];
    };
    const NumberText& fill(float value, uint32_t bits);
    std::unique_ptr<Set[]> sets_;
    uint64_t conversions_ = 0;
};

}  // namespace textio
