// Writing to a descriptor on POSIX systems: all of a run, going on after
// partial writes, signals and a full non-blocking pipe.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace textio {

// Returns how many bytes were written: all of them, or fewer when a write failed.
inline std::size_t write_fully(int fd, const char* bytes, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd ready{fd, POLLOUT, 0};
            poll(&ready, 1, -1);
        } else {
            break;
        }
    }
    return done;
}

}  // namespace textio
