// Map of this file: the float's parts; the seven digits of the fast path,
// exact through two-word integers, and their layout from one packed word; the
// exact decimal expansion for the other digit counts and its layout; the cache.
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

// product / 2^places, rounded half to even.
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

// The seven significant digits, rounded half to even on the exact value, and
// the decimal exponent of the first.
struct SevenDigits {
    uint32_t digits;  // 10^6 to 10^7 - 1
    int exponent;
};

SevenDigits seven_digits(BinaryValue v) {
    int exponent = decimal_exponent(v);
    const int scale = 6 - exponent;
    uint32_t digits = scale >= 0 ? scaled_up(v, scale) : scaled_down(v, -scale);
    if (digits == seven_digit_limit) {
        digits /= 10;
        ++exponent;
    }
    return {digits, exponent};
}

// Texts are built in words, first byte lowest, and stored whole: no digit is
// written byte by byte and then read back.
void store_word(char* out, uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &word, sizeof word);
    } else {
        for (int at = 0; at < 8; ++at)
            out[at] = static_cast<char>(word >> (8 * at));
    }
}

// The seven digits' values (0 to 9) in bytes 0 to 6 of a word, the first digit
// lowest. Eight digits in parallel lanes, the first of them always 0: two
// 32-bit lanes of four, each split by 100 into 16-bit lanes, each split by 10
// into bytes; the quotients by multiply and shift are exact in these ranges.
uint64_t digit_bytes(uint32_t digits) {
    const uint64_t fours = (digits / 10'000) | (uint64_t{digits % 10'000} << 32);
    const uint64_t hundreds = ((fours * 10'486) >> 20) & 0x0000007f'0000007fu;
    const uint64_t pairs = hundreds | ((fours - hundreds * 100) << 16);
    const uint64_t tens = ((pairs * 103) >> 10) & 0x000f000f'000f000fu;
    const uint64_t bytes = tens | ((pairs - tens * 10) << 8);
    return bytes >> 8;
}

// "e", the exponent's sign and its two digits (a float's exponent has at most
// two), written at `at`; the text's new length.
int write_exponent(char* out, int at, int exponent) {
    const int size = exponent < 0 ? -exponent : exponent;
    out[at++] = 'e';
    out[at++] = exponent < 0 ? '-' : '+';
    out[at++] = static_cast<char>('0' + size / 10);
    out[at++] = static_cast<char>('0' + size % 10);
    return at;
}

// The "%.7g" layout of seven digits, from their packed word. Gives the length;
// `out` has room for 16 bytes.
int write_seven(char* out, SevenDigits d) {
    const uint64_t values = digit_bytes(d.digits);
    // Digits up to the last non-zero one: the top byte is always clear.
    const int count = 8 - std::countl_zero(values) / 8;
    const uint64_t text = values + 0x00303030'30303030u;
    const int exponent = d.exponent;
    if (exponent >= -4 && exponent < 0) {
        store_word(out, 0x30'30'30'2e'30u);  // "0.000"
        const int first = 1 - exponent;
        store_word(out + first, text);
        return first + count;
    }
    if (exponent >= 0 && exponent < 7) {
        const int whole = exponent + 1;
        if (count <= whole) {
            store_word(out, text);
            return whole;
        }
        // Digits, point and digits fill the word exactly when all seven show.
        const int split = 8 * whole;
        const uint64_t low = text & ((uint64_t{1} << split) - 1);
        store_word(out, low | (uint64_t{'.'} << split) | ((text >> split) << (split + 8)));
        return count + 1;
    }
    store_word(out, (text & 0xff) | (uint64_t{'.'} << 8) | ((text >> 8) << 16));
    return write_exponent(out, count > 1 ? count + 1 : 1, exponent);
}

// Significant digits without trailing zeros (`count` of them, the first not
// zero), zeros after them up to the precision, and the decimal exponent of the
// first.
struct DecimalDigits {
    char digits[128];
    int count;
    int exponent;
};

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
void round_to(DecimalDigits& d, int digits) {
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

// The digits as DecimalDigits holds them for the precision `digits`.
void keep_digits(DecimalDigits& d, int digits) {
    round_to(d, digits);
    while (d.count > 1 && d.digits[d.count - 1] == '0')
        --d.count;
    std::memset(d.digits + d.count, '0', static_cast<std::size_t>(digits - d.count));
}

// Digits are copied in fixed blocks, which the compiler makes two moves
// instead of a call; every buffer they are copied from or to has the room.
constexpr std::size_t copy_block = 24;

// "%g" with `precision` digits: plain for exponents from -4 to precision - 1,
// otherwise one digit, the rest after a point, and a two-digit exponent (a
// float's lies within 45). Gives the length; `out` has room for 48 bytes.
int write_general(char* out, const DecimalDigits& d, int precision) {
    const int count = d.count;
    const int exponent = d.exponent;
    if (exponent >= -4 && exponent < 0) {
        std::memcpy(out, "0.000", 5);
        const int first = 1 - exponent;
        std::memcpy(out + first, d.digits, copy_block);
        return first + count;
    }
    if (exponent >= 0 && exponent < precision) {
        const int whole = exponent + 1;
        std::memcpy(out, d.digits, copy_block);
        if (count <= whole) return whole;
        out[whole] = '.';
        std::memcpy(out + whole + 1, d.digits + whole, copy_block);
        return count + 1;
    }
    out[0] = d.digits[0];
    out[1] = '.';
    std::memcpy(out + 2, d.digits + 1, copy_block);
    return write_exponent(out, count > 1 ? count + 1 : 1, exponent);
}

// Infinity, NaN and zero, each with its sign. Every C library spells NaN its
// own way; this is the one spelling.
NumberText special_text(uint32_t bits, bool sign_place) {
    const bool negative = (bits >> 31) != 0;
    const bool infinite_or_nan = ((bits >> 23) & 0xff) == 0xff;
    const std::string_view word = !infinite_or_nan ? "0" : ((bits & 0x7fffff) == 0 ? "inf" : "nan");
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

// The parts of a finite non-zero float's bits.
BinaryValue binary_value(uint32_t bits) {
    const uint32_t field = (bits >> 23) & 0xff;
    const uint32_t fraction = bits & 0x7fffff;
    if (field == 0) return {fraction, 1 - 150};
    return {fraction | (1u << 23), static_cast<int>(field) - 150};
}

}  // namespace

NumberText make_number_text(float value, int digits, bool sign_place) {
    // One text object and one return, so that it is built where the caller
    // wants it and not copied there.
    NumberText text;
    const uint32_t bits = float_bits(value);
    if (digits != 7) {
        text = exact_number_text(value, digits, sign_place);
    } else if (((bits >> 23) & 0xff) == 0xff || (bits & 0x7fffffff) == 0) {
        text = special_text(bits, sign_place);
    } else {
        const bool negative = (bits >> 31) != 0;
        const int sign = negative || sign_place ? 1 : 0;
        text.bytes[0] = negative ? '-' : ' ';
        const int length = write_seven(text.bytes + sign, seven_digits(binary_value(bits)));
        text.length = static_cast<uint8_t>(sign + length);
    }
    return text;
}

NumberText exact_number_text(float value, int digits, bool sign_place) {
    // As the C conversion: a precision of 0 for "%g" is taken as 1.
    if (digits == 0) digits = 1;
    if (digits < 1 || digits > 17) return {};
    const uint32_t bits = float_bits(value);
    const uint32_t field = (bits >> 23) & 0xff;
    if (field == 0xff || (bits & 0x7fffffff) == 0) return special_text(bits, sign_place);
    const bool negative = (bits >> 31) != 0;
    const int sign = negative || sign_place ? 1 : 0;
    DecimalDigits decimal;
    exact_digits(binary_value(bits), decimal);
    keep_digits(decimal, digits);
    char scratch[48];
    const int length = write_general(scratch, decimal, digits);
    // The room that the C conversion was given: digits + 7 characters.
    if (length + (negative ? 1 : 0) > digits + 7) return {};
    NumberText text;
    text.bytes[0] = negative ? '-' : ' ';
    std::memcpy(text.bytes + sign, scratch, static_cast<std::size_t>(length));
    text.length = static_cast<uint8_t>(sign + length);
    return text;
}

const NumberText& NumberTextCache::fill(float value, uint32_t bits) {
    if (sets_ == nullptr) sets_ = std::make_unique<Set[]>(sets);
    Set& set = sets_[(bits * 2654435761u) >> (32 - set_bits)];
    set.recent = set.recent == 0 ? 1 : 0;
    set.bits[set.recent] = bits;
    set.text[set.recent] = make_number_text(value, 7, true);
    ++conversions_;
    return set.text[set.recent];
}

}  // namespace textio
