// The program's arguments, and the files they name, in UTF-8, for what is not
// the console program's own (the job command): on Windows the C library's
// argv and fopen speak the ANSI code page, which cannot name every file, so
// the wide command line and wide file names are used; elsewhere the bytes
// are UTF-8 already.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace textio {

// argv[0] .. argv[argc - 1] as UTF-8 texts.
std::vector<std::string> utf8_arguments(int argc, char** argv);

// fopen(path, "rb") for a UTF-8 path.
std::FILE* open_utf8_for_reading(const std::string& utf8_path);

}  // namespace textio
