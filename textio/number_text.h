// The number text of a 32-bit float: "%.7g" with a sign place.
#pragma once

#include <cstdint>
#include <string_view>

namespace textio {

struct NumberText {
    char bytes[24] = {};
    uint8_t length = 0;
    std::string_view view() const { return {bytes, length}; }
};

// The value's shortest "%g" form with `digits` significant digits (1 to 17),
// exponents of at least two digits, "inf", "-inf" and "nan" alike on every
// platform. With the sign place a non-negative text gets a blank in front.
// Empty when the text would not fit in digits + 7 characters.
NumberText make_number_text(float value, int digits, bool sign_place);

}  // namespace textio
