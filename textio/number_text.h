// The number text of a 32-bit float: "%.7g" with a sign place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
// values every time and each result twice (screen and memo), and a hit costs
// less than a conversion.
class NumberTextCache {
  public:
    // Inline: a hit is a few instructions, and the report asks for each
    // number twice.
    const NumberText& text_of(float value) {
        const uint32_t bits = float_bits(value);
        // A multiplicative hash spreads nearby values over the slots.
        Slot& slot = slots_[(bits * 2654435761u) >> (32 - slot_bits)];
        if (!slot.filled || slot.bits != bits) fill(slot, value, bits);
        return slot.text;
    }

  private:
    // Room for the rows of all five mixes and a calculation's results, so that a
    // batch of varied answers converts only its new values.
    static constexpr int slot_bits = 8;
    static constexpr std::size_t slots = std::size_t{1} << slot_bits;
    struct Slot {
        uint32_t bits = 0;
        bool filled = false;
        NumberText text;
    };
    static void fill(Slot& slot, float value, uint32_t bits);
    std::array<Slot, slots> slots_{};
};

}  // namespace textio
