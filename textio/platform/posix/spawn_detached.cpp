// The opener is started by a double fork: the intermediate child makes a new
// session and leaves at once, so the opener is nobody's child to wait for and
// the terminal's signals do not reach it.
#include "spawn_detached.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "posix_io.h"
#include "posix_terminal.h"

namespace textio {

std::vector<std::string> split_on_blanks(std::string_view text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t')
            ++i;
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

int spawn_detached(const std::vector<std::string>& words) {
    if (words.empty()) return -1;
    std::vector<char*> argv;
    for (const std::string& w : words)
        argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);

    // The exec failure of the opener comes back through a pipe that its exec closes.
    int status_pipe[2];
    if (pipe(status_pipe) != 0) status_pipe[0] = status_pipe[1] = -1;
    for (int fd : status_pipe) {
        if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // The intermediate child: starts the opener in a session of its own, so
        // the terminal's signals do not reach it, and leaves at once.
        posix_terminal::reset_signals_for_child();
        setsid();
        const pid_t opener = fork();
        if (opener == 0) {
            const int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
                if (null > 2) close(null);
            }
            if (status_pipe[0] >= 0) close(status_pipe[0]);
            execvp(argv[0], argv.data());
            const int error = errno;
            if (status_pipe[1] >= 0) {
                [[maybe_unused]] const ssize_t n = ::write(status_pipe[1], &error, sizeof error);
            }
            _exit(127);
        }
        if (status_pipe[1] >= 0) close(status_pipe[1]);
        if (opener < 0) _exit(127);
        int error = 0;
        ssize_t n = -1;
        if (status_pipe[0] >= 0) {
            n = retry_on_eintr([&] { return ::read(status_pipe[0], &error, sizeof error); });
        }
        _exit(n > 0 ? 127 : 0);
    }
    for (int fd : status_pipe) {
        if (fd >= 0) close(fd);
    }
    int result = -1;
    if (pid > 0) {
        int status = 0;
        const pid_t r = retry_on_eintr([&] { return waitpid(pid, &status, 0); });
        if (r == pid) {
            result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        } else {
            result = 0;  // reaped elsewhere (SIGCHLD ignored): it did start
        }
    }
    return result;
}

}  // namespace textio
