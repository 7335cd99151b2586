// The program's own file and its pages, as each platform's backend reaches
// them (program_file_posix.cpp, program_file_windows.cpp).
#pragma once

#include <string_view>

#include "program_path.h"

namespace textio {

// From the system: the running program's resolved path, whatever the working
// folder; an empty path when the system cannot tell.
ProgramFile find_program_file();

// From the system: whether the UTF-8 path names a regular file (stat on
// POSIX, GetFileAttributesW with the wide path on Windows).
bool regular_file_exists(std::string_view utf8_path);

// Windows only: the shell's open verb on a page file, with wide-character
// paths; 0 when it started.
int shell_open_page(std::string_view utf8_path);

}  // namespace textio
