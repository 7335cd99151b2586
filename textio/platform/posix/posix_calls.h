// The system calls the terminal console makes on its descriptors, as one table
// handed to it when it is built: the real calls unless a test gives others,
// which can make any of them fail on demand (EINTR, EAGAIN, EIO after a
// hang-up, a short write) with no terminal at all.
//
// Only the console's own calls go through it. The memo files, standard input
// and the help opener make their calls directly (posix_io.h), and so do the
// terminal's settings and the signal handlers (posix_terminal.h), which live
// for the whole process.
#pragma once

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstddef>
#include <functional>

namespace textio {

struct PosixCalls {
    std::function<ssize_t(int fd, void* buffer, std::size_t count)> read =
        [](int fd, void* buffer, std::size_t count) { return ::read(fd, buffer, count); };
    std::function<ssize_t(int fd, const void* bytes, std::size_t count)> write =
        [](int fd, const void* bytes, std::size_t count) { return ::write(fd, bytes, count); };
    std::function<int(pollfd* fds, nfds_t count, int timeout_ms)> poll =
        [](pollfd* fds, nfds_t count, int timeout_ms) { return ::poll(fds, count, timeout_ms); };
    // ioctl with TIOCGWINSZ.
    std::function<int(int fd, winsize* size)> window_size = [](int fd, winsize* size) {
        return ::ioctl(fd, TIOCGWINSZ, size);
    };
    std::function<int(int fd)> isatty = [](int fd) { return ::isatty(fd); };
    std::function<pid_t(int fd)> tcgetpgrp = [](int fd) { return ::tcgetpgrp(fd); };
};

}  // namespace textio
