// Map of this file: the float's parts; the seven digits of the fast path,
// exact through two-word integers; the exact decimal expansion for the other
// digit counts; the "%g" layout that both share; the cache.
#include "number_text.h"

#include <bit>
#include <cstring>

#include "exact_arithmetic.h"
#include "number_text_table.h"

namespace textio {
namespace {

namespace table = number_text_table;

// A finite non-zero float as mantissa * 2^exponent, exactly.
struct BinaryValue {
    uint32_t mantissa;
    int exponent;
};

// Significant digits, the first non-zero, and the decimal exponent of the
// first.
struct DecimalDigits {
    char digits[128];
    int count;
    int exponent;
};

constexpr uint32_t seven_digit_limit = 10'000'000;

// floor(log10(value)): the exponent of its binade plus one where its mantissa
// reaches the binade's power of ten.
int decimal_exponent(BinaryValue v) {
    const int width = std::bit_width(v.mantissa);
    const int binary = v.exponent + width - 1;
    const uint32_t normal = v.mantissa << (24 - width);
    const table::ExponentStep& step =
        table::exponent_steps[static_cast<std::size_t>(binary - table::lowest_binary_exponent)];
    return step.decimal + (normal >= step.threshold ? 1 : 0);
}

// Rounds quotient + rest / 2^places half to even.
uint32_t round_shifted(uint64_t product, int places) {
    if (places == 0) return static_cast<uint32_t>(product);
    const uint64_t with_half = product >> (places - 1);
    const bool beyond_half = (product & ((uint64_t{1} << (places - 1)) - 1)) != 0;
    const auto quotient = static_cast<uint32_t>(with_half >> 1);
    const bool up = (with_half & 1) != 0 && (beyond_half || (quotient & 1) != 0);
    return quotient + (up ? 1 : 0);
}

uint32_t round_shifted(Wide product, int places) {
    if (places == 0) return static_cast<uint32_t>(product.low);
    const Wide with_half = shift_right(product, places - 1);
    const bool beyond_half = low_bits(product, places - 1) != Wide{};
    const auto quotient = static_cast<uint32_t>(with_half.low >> 1);
    const bool up = (with_half.low & 1) != 0 && (beyond_half || (quotient & 1) != 0);
    return quotient + (up ? 1 : 0);
}

// value * 10^scale rounded half to even, for a scale that makes it a 7-digit
// number. With scale >= 0 it is mantissa * 5^scale shifted right by
// -(exponent + scale), which lies in 0..105 for every float; the product
// needs 128 bits beyond 5^17.
uint32_t scaled_up(BinaryValue v, int scale) {
    const int places = -(v.exponent + scale);
    if (scale <= 17) {
        return round_shifted(uint64_t{v.mantissa} * table::powers_of_five[scale].low, places);
    }
    return round_shifted(multiply(v.mantissa, table::powers_of_five[scale]), places);
}

// value / 10^tens rounded half to even, for a value of at least 10^7: it is
// then a whole number below 2^128. The quotient from the reciprocal is exact or
// one short; the exact rest decides.
uint32_t scaled_down(BinaryValue v, int tens) {
    const Wide value = shift_left(Wide{0, v.mantissa}, v.exponent);
    const Wide& power = table::powers_of_ten[tens];
    const table::Reciprocal& reciprocal = table::reciprocals_of_ten[tens];
    const Wide estimate = multiply(v.mantissa, reciprocal.value);
    auto quotient = static_cast<uint32_t>(shift_right(estimate, reciprocal.shift - v.exponent).low);
    Wide rest = subtract(value, multiply(quotient, power));
    if (!less(rest, power)) {
        ++quotient;
        rest = subtract(rest, power);
    }
    // Up when 2 * rest + (quotient & 1) > 10^tens.
    const Wide twice = add(shift_left(rest, 1), Wide{0, quotient & 1u});
    return quotient + (less(power, twice) ? 1 : 0);
}

// The seven significant digits, rounded half to even on the exact value.
void seven_digits(BinaryValue v, DecimalDigits& out) {
    int exponent = decimal_exponent(v);
    const int scale = 6 - exponent;
    uint32_t digits = scale >= 0 ? scaled_up(v, scale) : scaled_down(v, -scale);
    if (digits == seven_digit_limit) {
        digits /= 10;
        ++exponent;
    }
    for (int at = 6; at >= 0; --at) {
        out.digits[at] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    }
    out.count = 7;
    out.exponent = exponent;
}

// Every decimal digit of the value: mantissa * 2^exponent as a whole number,
// or mantissa * 5^-exponent with the point -exponent places from its end.
void exact_digits(BinaryValue v, DecimalDigits& out) {
    BigNumber whole(v.mantissa);
    whole.multiply_by_power(v.exponent >= 0 ? 2 : 5, v.exponent >= 0 ? v.exponent : -v.exponent);
    char reversed[sizeof out.digits];
    int count = 0;
    while (!whole.is_zero())
        reversed[count++] = static_cast<char>('0' + whole.divide(10));
    for (int at = 0; at < count; ++at)
        out.digits[at] = reversed[count - 1 - at];
    out.count = count;
    out.exponent = count - 1 + (v.exponent < 0 ? v.exponent : 0);
}

// Keeps `digits` significant digits, rounding half to even on the digits left
// out, all of which are known.
void round_digits(DecimalDigits& d, int digits) {
    if (d.count <= digits) return;
    const char next = d.digits[digits];
    bool beyond = false;
    for (int at = digits + 1; at < d.count; ++at)
        beyond = beyond || d.digits[at] != '0';
    d.count = digits;
    const bool odd = ((d.digits[digits - 1] - '0') & 1) != 0;
    if (next < '5' || (next == '5' && !beyond && !odd)) return;
    int at = digits - 1;
    while (at >= 0 && d.digits[at] == '9')
        d.digits[at--] = '0';
    if (at >= 0) {
        ++d.digits[at];
    } else {
        d.digits[0] = '1';
        ++d.exponent;
    }
}

// "%g" with `precision` digits: plain for exponents from -4 to precision - 1,
// otherwise one digit, the rest after a point, and a two-digit exponent (a
// float's lies within 45).
// Trailing zeros and a bare point are left out. Gives the length.
int write_general(char* out, DecimalDigits& d, int precision) {
    int count = d.count < precision ? d.count : precision;
    while (count > 1 && d.digits[count - 1] == '0')
        --count;
    const int exponent = d.exponent;
    char* at = out;
    if (exponent >= -4 && exponent < precision) {
        if (exponent < 0) {
            *at++ = '0';
            *at++ = '.';
            for (int i = -1; i > exponent; --i)
                *at++ = '0';
            std::memcpy(at, d.digits, static_cast<std::size_t>(count));
            return static_cast<int>(at - out) + count;
        }
        for (int i = 0; i <= exponent; ++i)
            *at++ = i < count ? d.digits[i] : '0';
        if (count > exponent + 1) {
            *at++ = '.';
            const int rest = count - exponent - 1;
            std::memcpy(at, d.digits + exponent + 1, static_cast<std::size_t>(rest));
            at += rest;
        }
        return static_cast<int>(at - out);
    }
    *at++ = d.digits[0];
    if (count > 1) {
        *at++ = '.';
        std::memcpy(at, d.digits + 1, static_cast<std::size_t>(count - 1));
        at += count - 1;
    }
    *at++ = 'e';
    *at++ = exponent < 0 ? '-' : '+';
    const int size = exponent < 0 ? -exponent : exponent;
    *at++ = static_cast<char>('0' + size / 10);
    *at++ = static_cast<char>('0' + size % 10);
    return static_cast<int>(at - out);
}

NumberText fixed_text(bool negative, std::string_view word, bool sign_place) {
    NumberText text;
    int at = 0;
    if (negative) {
        text.bytes[at++] = '-';
    } else if (sign_place) {
        text.bytes[at++] = ' ';
    }
    std::memcpy(text.bytes + at, word.data(), word.size());
    text.length = static_cast<uint8_t>(at + static_cast<int>(word.size()));
    return text;
}

}  // namespace

NumberText make_number_text(float value, int digits, bool sign_place) {
    if (digits < 1 || digits > 17) return {};
    const auto bits = std::bit_cast<uint32_t>(value);
    const bool negative = (bits >> 31) != 0;
    const uint32_t field = (bits >> 23) & 0xff;
    const uint32_t fraction = bits & 0x7fffff;
    // Every C library spells NaN its own way; this is the one spelling.
    if (field == 0xff) return fixed_text(negative, fraction == 0 ? "inf" : "nan", sign_place);
    if (field == 0 && fraction == 0) return fixed_text(negative, "0", sign_place);

    const BinaryValue v{field == 0 ? fraction : fraction | (1u << 23),
                        static_cast<int>(field == 0 ? 1 : field) - 150};
    DecimalDigits decimal;
    if (digits == 7) {
        seven_digits(v, decimal);
    } else {
        exact_digits(v, decimal);
        round_digits(decimal, digits);
    }
    NumberText text;
    char* at = text.bytes;
    if (negative) {
        *at++ = '-';
    } else if (sign_place) {
        *at++ = ' ';
    }
    const int length = static_cast<int>(at - text.bytes) + write_general(at, decimal, digits);
    // The room that the C conversion was given: digits + 7 characters.
    if (length - (sign_place && !negative ? 1 : 0) > digits + 7) return {};
    text.length = static_cast<uint8_t>(length);
    return text;
}

const NumberText& NumberTextCache::text_of(float value) {
    const auto bits = std::bit_cast<uint32_t>(value);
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
