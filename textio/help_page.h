// Where the help page installed with the program lies.
//
// A pure function of a path: the backends say where the program's file is and
// how their paths are written (program_path.h, which also gives a page's
// file:// address); the rest is decided here, the same on every platform, so
// it is tested on any of them.
#pragma once

#include <string>
#include <string_view>

#include "program_path.h"

namespace textio {

// The help page beside an installed program: share/doc/qlx102/ajuda.html
// next to the program's bin folder on POSIX, ajuda.html in the program's own
// folder on Windows. Empty unless the program's path is absolute.
std::string installed_help_page(const ProgramFile& program);

}  // namespace textio
