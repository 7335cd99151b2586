// The program's own file as a backend names it, and how its platform writes
// paths: what the backends hand the help page's rules (help_page.h).
#pragma once

#include <string>

namespace textio {

// POSIX paths have '/' only; Windows paths take '\' or '/' and begin with a
// drive ("C:\") or a share ("\\server\share\").
enum class PathStyle { posix, windows };

// The program's own file, as the system names it.
struct ProgramFile {
    std::string path;  // UTF-8 bytes; empty when the system cannot tell
    PathStyle style = PathStyle::posix;
};

}  // namespace textio
