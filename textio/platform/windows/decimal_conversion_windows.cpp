#include "decimal_conversion.h"

#include <charconv>

namespace textio {

std::errc decimal_to_double(const char* first, const char* last, double& value) {
    return std::from_chars(first, last, value, std::chars_format::general).ec;
}

}  // namespace textio
