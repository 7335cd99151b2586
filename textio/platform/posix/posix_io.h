// System calls on POSIX systems: the retry of a call a signal interrupted, and
// writing all of a run, going on after partial writes, signals and a full
// non-blocking pipe.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace textio {

// Makes the call again for as long as a signal interrupts it; its last result.
template <typename Call>
auto retry_on_eintr(Call call) {
    auto result = call();
    while (result < 0 && errno == EINTR)
        result = call();
    return result;
}

// Returns how many bytes were written: all of them, or fewer when a write failed.
// `write` and `poll` are the calls to make, so that the terminal console can
// make them through its table.
template <typename Write, typename Poll>
std::size_t write_fully_with(const Write& write, const Poll& poll, int fd, const char* bytes,
                             std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = retry_on_eintr([&] { return write(fd, bytes + done, count - done); });
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd ready{fd, POLLOUT, 0};
            poll(&ready, 1, -1);
        } else {
            break;
        }
    }
    return done;
}

inline std::size_t write_fully(int fd, const char* bytes, std::size_t count) {
    return write_fully_with(
        [](int to, const char* from, std::size_t n) { return ::write(to, from, n); },
        [](pollfd* fds, nfds_t n, int timeout_ms) { return ::poll(fds, n, timeout_ms); }, fd, bytes,
        count);
}

}  // namespace textio
