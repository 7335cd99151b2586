#include "help_page.h"

namespace textio {

namespace {

constexpr std::string_view page_name = "ajuda.html";
constexpr std::string_view posix_doc_folder = "share/doc/qlx102/";

bool is_absolute(std::string_view path, PathStyle style) {
    if (style == PathStyle::posix) return path.starts_with('/');
    return has_drive(path) || path.starts_with("\\\\") || path.starts_with("//");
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

}  // namespace textio
