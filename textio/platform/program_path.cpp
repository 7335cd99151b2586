// The program's own file as a backend names it, how its platform writes paths,
// and a path's file:// address: what the backends hand the help page's rules
// (help_page.h) and what the POSIX opener is given. Pure, tested on every
// platform.
#include "program_path.h"

namespace textio {

namespace {

bool is_unreserved(unsigned char c) {
    return is_ascii_letter(static_cast<char>(c)) || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

void append_encoded(std::string& url, std::string_view bytes, PathStyle style) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (is_separator(ch, style)) {
            url += '/';
        } else if (is_unreserved(c)) {
            url += ch;
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 0x0F];
        }
    }
}

}  // namespace

bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_separator(char c, PathStyle style) {
    return c == '/' || (style == PathStyle::windows && c == '\\');
}

bool has_drive(std::string_view path) {
    return path.size() >= 3 && is_ascii_letter(path[0]) && path[1] == ':' &&
           is_separator(path[2], PathStyle::windows);
}

// "\\?\C:\..." names the same file as "C:\...".
std::string_view without_long_prefix(std::string_view path) {
    if (path.starts_with("\\\\?\\") && has_drive(path.substr(4))) return path.substr(4);
    return path;
}

std::string file_url(std::string_view absolute_path, PathStyle style) {
    std::string url = "file://";
    std::string_view path = absolute_path;
    if (style == PathStyle::windows) {
        path = without_long_prefix(path);
        if (has_drive(path)) {
            url += '/';
            url += path.substr(0, 2);  // the drive's colon stays as it is
            path.remove_prefix(2);
        } else if (path.starts_with("\\\\?\\UNC\\")) {
            path.remove_prefix(8);  // the share's server becomes the host
        } else if (path.size() >= 2 && is_separator(path[0], style) &&
                   is_separator(path[1], style)) {
            path.remove_prefix(2);
        }
    }
    append_encoded(url, path, style);
    return url;
}

}  // namespace textio
