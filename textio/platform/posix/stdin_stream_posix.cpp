// The standard input stream on POSIX systems. A descriptor left non-blocking
// by whoever started the program reports "try again" while a slow writer has
// not filled it yet; that is a wait, not the end of the answers.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "byte_stream.h"
#include "posix_io.h"

namespace textio {

int StdinByteStream::read_byte() {
    for (;;) {
        // The unlocked read: one thread reads standard input, and the stream's
        // own buffer makes the same read() calls either way.
        const int byte = getc_unlocked(stdin);
        if (byte != EOF) return byte;
        if (!std::ferror(stdin) || (errno != EAGAIN && errno != EWOULDBLOCK)) return end_mark;
        std::clearerr(stdin);
        pollfd ready{STDIN_FILENO, POLLIN, 0};
        retry_on_eintr([&] { return poll(&ready, 1, -1); });
    }
}

}  // namespace textio
