// The program's own file as a backend names it, how its platform writes paths,
// and a path's file:// address: what the backends hand the help page's rules
// (help_page.h), and what the POSIX opener is given. Pure functions of a path,
// the same on every platform, so they are tested on any of them.
#pragma once

#include <string>
#include <string_view>

namespace textio {

// POSIX paths have '/' only; Windows paths take '\' or '/' and begin with a
// drive ("C:\") or a share ("\\server\share\").
enum class PathStyle { posix, windows };

// The program's own file, as the system names it.
struct ProgramFile {
    std::string path;  // UTF-8 bytes; empty when the system cannot tell
    PathStyle style = PathStyle::posix;
};

bool is_ascii_letter(char c);
bool is_separator(char c, PathStyle style);
// A Windows drive and its separator: "C:\" or "C:/".
bool has_drive(std::string_view path);
// "\\?\C:\..." names the same file as "C:\...".
std::string_view without_long_prefix(std::string_view path);

// "file://" and an absolute path, each byte other than an ASCII letter, digit,
// '-', '.', '_', '~' or a separator percent-encoded. A Windows path's
// separators become '/', its drive "/C:" and its share the address's host.
std::string file_url(std::string_view absolute_path, PathStyle style);

}  // namespace textio
