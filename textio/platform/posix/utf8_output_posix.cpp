// UTF-8 text where terminals take UTF-8: the bytes unchanged.
#include <cstdio>

#include "posix_terminal.h"
#include "utf8_output.h"

namespace textio {

void prepare_text_output() {
    posix_terminal::ignore_write_signals();
}

bool write_utf8_text(StandardStream stream, std::string_view text) {
    std::FILE* file = stream == StandardStream::output ? stdout : stderr;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fflush(file) == 0 && written;
}

}  // namespace textio
