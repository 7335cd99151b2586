// Plain decimal text to the nearest double, correctly rounded, whatever the
// locale. The conversion is per platform: the C++ library's from_chars on
// Windows, the C library's strtod with an exact path for short texts elsewhere.
#pragma once

#include <system_error>

namespace textio {

// `first` to `last` is digits, an optional point and digits (at least one
// digit in all) and an optional exponent of e or E, a sign and digits; no
// sign in front. result_out_of_range when the value overflows or underflows
// to zero, and `value` is then unchanged.
std::errc decimal_to_double(const char* first, const char* last, double& value);

}  // namespace textio
