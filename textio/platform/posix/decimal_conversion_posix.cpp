// The C library's strtod rounds correctly (glibc, musl, macOS, Emscripten);
// the numeric locale is never set, so it is "C" and the decimal point is the
// full stop. A text whose digits and power of ten are both exact doubles, as a
// typed volume is, takes one multiply or divide of the two instead: IEEE
// arithmetic rounds that one operation correctly, so the double is strtod's,
// without the copy strtod needs and its general path. (The C++ library's
// floating from_chars would do as well, but it brings 34 KiB of code with
// static set-up of its own that every start of the program pays for.)
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "decimal_conversion.h"

namespace textio {
namespace {

// Each operation rounds to double itself, not to a wider format first.
static_assert(FLT_EVAL_METHOD == 0, "the exact path needs double arithmetic in double");

// The powers of ten that are exact doubles: 5^22 < 2^53.
constexpr double exact_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int max_exact_power = 22;
constexpr uint64_t max_exact_integer = uint64_t{1} << 53;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The value when the significand's digits make an integer of at most 2^53 and
// the power of ten of its last digit is within 10^22 either way; none otherwise.
std::optional<double> exact_value(const char* at, const char* last) {
    uint64_t significand = 0;
    int scale = 0;
    const auto take = [&](char digit) {
        if (significand > (max_exact_integer - 9) / 10) return false;
        significand = significand * 10 + static_cast<uint64_t>(digit - '0');
        return true;
    };
    for (; at != last && is_digit(*at); ++at) {
        if (!take(*at)) return std::nullopt;
    }
    if (at != last && *at == '.') {
        for (++at; at != last && is_digit(*at); ++at, --scale) {
            if (!take(*at)) return std::nullopt;
        }
    }
    if (at != last) {
        if (*at != 'e' && *at != 'E') return std::nullopt;
        ++at;
        const bool negative = at != last && *at == '-';
        if (at != last && (*at == '-' || *at == '+')) ++at;
        int exponent = 0;
        for (; at != last && is_digit(*at); ++at) {
            exponent = exponent * 10 + (*at - '0');
            if (exponent > 2 * max_exact_power) return std::nullopt;
        }
        if (at != last) return std::nullopt;
        scale += negative ? -exponent : exponent;
    }
    if (significand == 0) return 0.0;
    if (scale < -max_exact_power || scale > max_exact_power) return std::nullopt;
    const double exact = static_cast<double>(significand);
    return scale < 0 ? exact / exact_powers[-scale] : exact * exact_powers[scale];
}

}  // namespace

std::errc decimal_to_double(const char* first, const char* last, double& value) {
    if (const std::optional<double> exact = exact_value(first, last)) {
        value = *exact;
        return std::errc{};
    }
    const std::string text(first, last);  // strtod needs the terminator
    errno = 0;
    const double converted = std::strtod(text.c_str(), nullptr);
    // strtod also reports a subnormal result, which from_chars gives as is.
    if (errno == ERANGE && (converted == 0.0 || std::isinf(converted))) {
        return std::errc::result_out_of_range;
    }
    value = converted;
    return std::errc{};
}

}  // namespace textio
