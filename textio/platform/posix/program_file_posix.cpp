// The program's own file on POSIX: /proc/self/exe on Linux, the loader's
// record on macOS, both resolved through any links.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

#include "program_file.h"

namespace textio {

ProgramFile find_program_file() {
#ifdef __APPLE__
    uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::string given(size, '\0');
    if (_NSGetExecutablePath(given.data(), &size) != 0) return {};
    char* resolved = realpath(given.c_str(), nullptr);
    if (resolved == nullptr) return {};
    ProgramFile program{resolved, PathStyle::posix};
    std::free(resolved);
    return program;
#else
    std::string path(256, '\0');
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n <= 0) return {};
        if (static_cast<size_t>(n) < path.size()) {
            path.resize(static_cast<size_t>(n));
            return {path, PathStyle::posix};
        }
        path.resize(path.size() * 2);  // the name may have been cut
    }
#endif
}

bool regular_file_exists(std::string_view utf8_path) {
    // The bytes are the name: POSIX file names are not translated.
    const std::string name(utf8_path);
    struct stat status {};
    return !name.empty() && ::stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace textio
