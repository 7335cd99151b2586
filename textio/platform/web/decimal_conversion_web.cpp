// The browser build's C++ library has no floating from_chars; its C library's
// strtod rounds correctly too. The numeric locale is never set, so it is "C"
// and the decimal point is the full stop.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "decimal_conversion.h"

namespace textio {

std::errc decimal_to_double(const char* first, const char* last, double& value) {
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
