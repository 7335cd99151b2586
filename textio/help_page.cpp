#include "help_page.h"

namespace textio {

namespace {

constexpr std::string_view page_name = "ajuda.html";
constexpr std::string_view posix_doc_folder = "share/doc/qlx102/";

bool is_separator(char c, PathStyle style) {
    return c == '/' || (style == PathStyle::windows && c == '\\');
}

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool has_drive(std::string_view path) {
    return path.size() >= 3 && is_letter(path[0]) && path[1] == ':' &&
           is_separator(path[2], PathStyle::windows);
}

// "\\?\C:\..." and "\\?\UNC\server\..." name the same files as the plain forms.
std::string_view without_long_prefix(std::string_view path) {
    if (path.starts_with("\\\\?\\") && has_drive(path.substr(4))) return path.substr(4);
    return path;
}

bool is_absolute(std::string_view path, PathStyle style) {
    if (style == PathStyle::posix) return path.starts_with('/');
    return has_drive(path) || path.starts_with("\\\\") || path.starts_with("//");
}

bool is_unreserved(unsigned char c) {
    return is_letter(static_cast<char>(c)) || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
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

// The folder that holds `path`'s last name, with its trailing separator.
std::string_view folder_of(std::string_view path, PathStyle style) {
    size_t end = path.size();
    while (end > 0 && !is_separator(path[end - 1], style))
        --end;
    return path.substr(0, end);
}

}  // namespace

std::string installed_help_page(const ProgramFile& program) {
    const std::string_view path = without_long_prefix(program.path);
    if (!is_absolute(path, program.style)) return {};
    std::string_view folder = folder_of(path, program.style);
    if (program.style == PathStyle::windows) return std::string(folder) + std::string(page_name);
    // The system gives the program's resolved path, so the folder above bin is
    // found by name, without following links.
    while (folder.size() > 1 && folder.ends_with('/'))
        folder.remove_suffix(1);
    const std::string_view above = folder.size() > 1 ? folder_of(folder, program.style) : folder;
    return std::string(above) + std::string(posix_doc_folder) + std::string(page_name);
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
