#include "number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace textio {

NumberText make_number_text(float value, int digits, bool sign_place) {
    NumberText text;
    if (digits < 1 || digits > 17) return text;
    // Room of digits + 8 bytes with a terminator, as the C conversion had.
    const int room = digits + 7;
    char converted[32];
    int length = 0;
    const double wide = value;  // exact: the conversion sees the stored float
    if (std::isnan(wide)) {
        // Every C library spells this differently; pin one spelling.
        std::memcpy(converted, std::signbit(wide) ? "-nan" : "nan", 4);
        length = std::signbit(wide) ? 4 : 3;
    } else {
        // to_chars is exact and rounds ties to even on every platform, and
        // writes "inf" and two-digit exponents as glibc's printf does.
        auto result = std::to_chars(converted, converted + sizeof converted, wide,
                                    std::chars_format::general, digits);
        if (result.ec != std::errc{}) return text;
        length = static_cast<int>(result.ptr - converted);
    }
    if (length > room) return text;
    int at = 0;
    if (sign_place && converted[0] != '-') text.bytes[at++] = ' ';
    std::memcpy(text.bytes + at, converted, static_cast<size_t>(length));
    text.length = static_cast<uint8_t>(at + length);
    return text;
}

const NumberText& NumberTextCache::text_of(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // A multiplicative hash spreads nearby values over the slots.
    Slot& slot = slots_[(bits * 2654435761u) >> 26];
    if (!slot.filled || slot.bits != bits) {
        slot.bits = bits;
        slot.filled = true;
        slot.text = make_number_text(value, 7, true);
    }
    return slot.text;
}

}  // namespace textio
