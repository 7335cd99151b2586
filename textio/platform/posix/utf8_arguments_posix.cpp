// Arguments and file names are bytes here, UTF-8 as the user's locale writes
// them: taken as they are.
#include "utf8_arguments.h"

namespace textio {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

std::FILE* open_utf8_for_reading(const std::string& utf8_path) {
    return std::fopen(utf8_path.c_str(), "rb");
}

}  // namespace textio
