// The opener is started by an intermediate child that makes a new session (so
// the terminal's signals do not reach the opener), waits for the opener up to
// the limit and hands its verdict back through a pipe. The program waits only
// for the intermediate child, which always leaves within the limit: an opener
// still running then is left to the system's reaper, so the program never has
// a child to collect later and never waits past the limit.
//
// Between fork and exec only async-signal-safe calls are made.
#include "spawn_detached.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "posix_io.h"
#include "posix_terminal.h"

namespace textio {

namespace {

constexpr int not_run = 127;

int64_t now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

void sleep_ms(int64_t ms) {
    timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

bool make_pipe(int fds[2]) {
    if (pipe(fds) != 0) return false;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    return true;
}

void write_int(int fd, int value) {
    write_fully(fd, reinterpret_cast<const char*>(&value), sizeof value);
}

// Reads one int; false at the end of the pipe.
bool read_int(int fd, int& value) {
    const ssize_t n = retry_on_eintr([&] { return ::read(fd, &value, sizeof value); });
    return n == static_cast<ssize_t>(sizeof value);
}

[[noreturn]] void exec_opener(char* const* argv, int exec_error_fd) {
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (null > 2) close(null);
    }
    execvp(argv[0], argv);
    write_int(exec_error_fd, errno);
    _exit(not_run);
}

int verdict_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// The intermediate child: the opener's verdict, within the limit.
int start_and_watch(char* const* argv, int64_t wait_limit_ms) {
    int exec_error[2];
    if (!make_pipe(exec_error)) return -1;
    const pid_t opener = fork();
    if (opener < 0) return -1;
    if (opener == 0) exec_opener(argv, exec_error[1]);
    close(exec_error[1]);
    // The exec closes the pipe, or the error comes through it.
    int error = 0;
    const bool failed = read_int(exec_error[0], error);
    close(exec_error[0]);
    int status = 0;
    if (failed) {
        retry_on_eintr([&] { return waitpid(opener, &status, 0); });
        return not_run;
    }
    const int64_t deadline = now_ms() + wait_limit_ms;
    int64_t pause = 1;
    for (;;) {
        const pid_t r = retry_on_eintr([&] { return waitpid(opener, &status, WNOHANG); });
        if (r == opener) return verdict_of(status);
        if (r < 0) return 0;  // reaped by no one we know of: it did start
        const int64_t left = deadline - now_ms();
        if (left <= 0) return 0;  // still running: it counts as opened
        sleep_ms(pause < left ? pause : left);
        if (pause < 25) pause *= 2;
    }
}

}  // namespace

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

int spawn_detached(const std::vector<std::string>& words, std::chrono::milliseconds wait_limit) {
    if (words.empty()) return -1;
    std::vector<char*> argv;
    for (const std::string& w : words)
        argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);

    int verdict_pipe[2];
    if (!make_pipe(verdict_pipe)) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        posix_terminal::reset_signals_for_child();
        setsid();
        close(verdict_pipe[0]);
        write_int(verdict_pipe[1], start_and_watch(argv.data(), wait_limit.count()));
        _exit(0);
    }
    close(verdict_pipe[1]);
    int verdict = -1;
    if (pid > 0 && !read_int(verdict_pipe[0], verdict)) verdict = -1;
    close(verdict_pipe[0]);
    if (pid > 0) {
        int status = 0;
        // Fails only where SIGCHLD is ignored and the system reaped it.
        retry_on_eintr([&] { return waitpid(pid, &status, 0); });
    }
    return verdict;
}

}  // namespace textio
