// Peak memory and time of a large paste into a typed line.
//
//   paste_memory PROGRAM
//
// Runs PROGRAM on a pseudo-terminal of 80x25 (TERM=xterm-256color,
// LANG=C.UTF-8) in a fresh working folder, answers its cursor-position
// queries, and pastes blanks at the mix-number question: none, 1 MiB and 4 MiB,
// each in a run of its own. Enter then gives an empty answer, which the
// program asks again for; a whole calculation follows, so the program has to
// answer as ever after the paste. Reported per run: the peak resident memory
// (the child's maximum RSS), its rise over the run without a paste, the limit
// of twice the pasted bytes plus 1 MiB, and the time from the paste to the
// question asked again.
//
// Exit status 0 when every run ended normally within its limit, 1 when one
// missed it, 2 when a run could not be made.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <util.h>
#else
#include <pty.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view cursor_query = "\x1b[6n";
constexpr std::string_view mix_question = "concreto=?";
constexpr std::string_view continue_question = "calculando (C ou c)";

struct RunResult {
    bool ok = false;
    long peak_kib = 0;
    double paste_seconds = 0;
};

// The program on a pseudo-terminal: what it writes is kept (its last part
// only) and its cursor queries are answered.
class Pty {
  public:
    Pty(const std::string& program, const std::filesystem::path& dir) {
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 25;
        pid_ = forkpty(&fd_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            setenv("TERM", "xterm-256color", 1);
            setenv("LANG", "C.UTF-8", 1);
            if (chdir(dir.c_str()) != 0) _exit(126);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (fd_ >= 0) fcntl(fd_, F_SETFL, O_NONBLOCK);
    }

    bool started() const { return pid_ > 0; }

    // Writes `bytes`, reading meanwhile so that neither side stalls.
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            pollfd p{fd_, POLLIN | POLLOUT, 0};
            if (poll(&p, 1, 10000) <= 0) return false;
            if (p.revents & POLLIN) take_output();
            if (p.revents & POLLOUT) {
                const ssize_t n =
                    write(fd_, bytes.data(), std::min<std::size_t>(bytes.size(), 4096));
                if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
            }
            if (p.revents & (POLLERR | POLLHUP)) return false;
        }
        return true;
    }

    // Reads until the output since the last mark holds `text` `times` times.
    bool wait_for(std::string_view text, int times = 1, int limit_s = 120) {
        const auto deadline = Clock::now() + std::chrono::seconds(limit_s);
        while (Clock::now() < deadline) {
            if (count(text) >= times) return true;
            pollfd p{fd_, POLLIN, 0};
            poll(&p, 1, 100);
            if (p.revents & POLLIN) take_output();
            if ((p.revents & (POLLERR | POLLHUP)) && !(p.revents & POLLIN)) break;
        }
        return count(text) >= times;
    }

    void mark() { seen_.clear(); }

    // Waits for the end; the child's peak memory in KiB.
    bool finish(long& peak_kib) {
        for (int i = 0; i < 200; ++i) {
            take_output();
            int status = 0;
            rusage usage{};
            const pid_t done = wait4(pid_, &status, WNOHANG, &usage);
            if (done == pid_) {
                pid_ = -1;
                peak_kib = usage.ru_maxrss;
#if defined(__APPLE__)
                peak_kib /= 1024;  // bytes there
#endif
                return WIFEXITED(status) && WEXITSTATUS(status) == 0;
            }
            usleep(50000);
        }
        return false;
    }

    ~Pty() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }

  private:
    void take_output() {
        char buffer[65536];
        for (;;) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) return;
            tail_.append(buffer, static_cast<std::size_t>(n));
            seen_.append(buffer, static_cast<std::size_t>(n));
            // Answer each query, then keep only what a split one may need.
            for (std::size_t at = tail_.find(cursor_query); at != std::string::npos;
                 at = tail_.find(cursor_query, at + 1)) {
                [[maybe_unused]] const ssize_t w = write(fd_, "\x1b[1;1R", 6);
            }
            if (tail_.size() > 8) tail_.erase(0, tail_.size() - 8);
            if (seen_.size() > 65536) seen_.erase(0, seen_.size() - 4096);
        }
    }

    int count(std::string_view text) const {
        int n = 0;
        for (std::size_t at = seen_.find(text); at != std::string::npos;
             at = seen_.find(text, at + 1)) {
            ++n;
        }
        return n;
    }

    int fd_ = -1;
    pid_t pid_ = -1;
    std::string tail_;
    std::string seen_;
};

RunResult run_once(const std::string& program, std::size_t paste_bytes) {
    RunResult r;
    char pattern[] = "/tmp/qlx102-paste-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return r;
    const std::filesystem::path dir = pattern;
    {
        Pty pty(program, dir);
        if (!pty.started()) return r;
        bool ok = pty.wait_for("para continuar");
        pty.mark();
        ok = ok && pty.send("x\r") && pty.wait_for(mix_question);
        pty.mark();
        const auto start = Clock::now();
        ok = ok && pty.send(std::string(paste_bytes, ' ')) && pty.send("\r") &&
             pty.wait_for(mix_question);
        r.paste_seconds = std::chrono::duration<double>(Clock::now() - start).count();
        pty.mark();
        ok = ok && pty.send("2\r2.5\r") && pty.wait_for(continue_question);
        ok = ok && pty.send("s\r");
        r.ok = pty.finish(r.peak_kib) && ok;
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PROGRAM\n", argv[0]);
        return 2;
    }
    const std::string program = std::filesystem::absolute(argv[1]).string();
    const RunResult base = run_once(program, 0);
    if (!base.ok) {
        std::printf("the session without a paste did not run\n");
        return 2;
    }
    std::printf("Paste of blanks at a question, on an 80x25 pseudo-terminal\n");
    std::printf("%-12s %12s %12s %12s %10s  %s\n", "pasted", "peak KiB", "rise KiB", "limit KiB",
                "seconds", "result");
    std::printf("%-12s %12ld\n", "none", base.peak_kib);
    int result = 0;
    for (const std::size_t mib : {1, 4}) {
        const std::size_t bytes = mib << 20;
        const RunResult r = run_once(program, bytes);
        const long rise = r.peak_kib - base.peak_kib;
        const long limit = static_cast<long>(2 * bytes / 1024 + 1024);
        const bool within = r.ok && rise <= limit;
        if (!within) result = 1;
        std::printf("%-12s %12ld %12ld %12ld %10.2f  %s\n", (std::to_string(mib) + " MiB").c_str(),
                    r.peak_kib, rise, limit, r.paste_seconds,
                    !r.ok    ? "the session did not end normally"
                    : within ? "ok"
                             : "over");
    }
    return result;
}
