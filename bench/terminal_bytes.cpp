// Bytes the program sends to a terminal, against the visible characters that
// change.
//
//   terminal_bytes PROGRAM [-v]
//
// Runs PROGRAM on a pseudo-terminal of 80x25 with TERM=xterm-256color and
// LANG=C.UTF-8, in a fresh working folder, and plays a session at it. The
// tests' VT screen model reads everything the program sends, answers its cursor-position
// queries, and counts, for each step of the session, the cells whose shown
// character changed and the rows they are on. Rows keep their identity when the
// terminal scrolls, so a report that scrolls the screen costs only its new text.
//
// Measured: one calculation's report (from the Enter of the volume answer to
// the continue question), a key typed at the end of a line, and a key typed in
// the middle of a 70-character line. The limit for each is 1.3 bytes per
// changed character plus one cursor address (8 bytes) per row touched. Checked
// over the whole session after the first screen: no full-screen clear and no
// row whose unchanged cells are sent again (more than a cursor move's worth).
//
// -v prints the bytes of every measured step. Exit status 0 when every figure
// is within its limit and no check failed, 1 otherwise, 2 when the session could
// not be run.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <util.h>
#else
#include <pty.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vt_screen_model.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int screen_width = 80;
constexpr int screen_height = 25;
constexpr double bytes_per_changed_char = 1.3;
constexpr int cursor_address_bytes = 8;
// The backend may send up to this many cells the terminal already shows to move
// the cursor right, when that is shorter than a control sequence.
constexpr int resent_cells_allowed = 8;

using testing_support::Activity;
using testing_support::Change;
using testing_support::change_between;
using testing_support::Snapshot;
using ScreenModel = testing_support::VtScreenModel;

// ---- The program on a pseudo-terminal ---------------------------------------------

struct Step {
    Activity activity;
    Change change;
    std::string bytes;
};

class Session {
  public:
    Session(const char* program, const std::filesystem::path& dir)
        : screen_(screen_width, screen_height) {
        winsize size{};
        size.ws_col = screen_width;
        size.ws_row = screen_height;
        pid_ = forkpty(&fd_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            setenv("TERM", "xterm-256color", 1);
            setenv("LANG", "C.UTF-8", 1);
            unsetenv("LC_ALL");
            unsetenv("LC_CTYPE");
            unsetenv("TMUX");
            execl(program, program, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Session() {
        if (fd_ >= 0) close(fd_);
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool started() const { return pid_ > 0; }
    const ScreenModel& screen() const { return screen_; }

    // Sends `keys` and reads until `done` holds for the screen and nothing more
    // has come for a while; what the step sent and changed.
    Step step(std::string_view keys, const std::function<bool(const ScreenModel&)>& done) {
        const Snapshot before = screen_.snapshot();
        screen_.take_activity();
        log_.clear();
        if (!keys.empty()) write_all(keys);
        // Every key of the session shows something, so a step is not over before
        // its first byte.
        settled_ = settle(
            [&](const ScreenModel& s) { return (keys.empty() || !log_.empty()) && done(s); });
        Step s;
        s.activity = screen_.take_activity();
        s.change = change_between(before, screen_.snapshot());
        s.bytes = log_;
        return s;
    }
    bool settled() const { return settled_; }

    // Waits for the program to end; its exit status, or -1.
    int wait_for_end() {
        const bool ended = settle([&](const ScreenModel&) { return ended_; }, milliseconds(5000));
        if (!ended) kill(pid_, SIGKILL);
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_) return -1;
        reaped_ = true;
        if (!ended) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

  private:
    void write_all(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // The program flushes its output in one write before it waits for a key, so
    // a short silence after `done` holds means the step is over.
    bool settle(const std::function<bool(const ScreenModel&)>& done,
                milliseconds limit = milliseconds(5000)) {
        constexpr milliseconds quiet(60);
        const auto deadline = Clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return done(screen_);
            pollfd p{fd_, POLLIN, 0};
            const int ready =
                ended_ ? 0 : poll(&p, 1, static_cast<int>(std::min(left, quiet).count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) {
                if (done(screen_)) return true;
                if (ended_) return false;
                continue;
            }
            char buffer[8192];
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) {
                ended_ = true;  // EIO once the program has closed the terminal
                continue;
            }
            const std::string_view got(buffer, static_cast<std::size_t>(n));
            log_ += got;
            screen_.feed(got);
            write_all(screen_.take_replies());
        }
    }

    ScreenModel screen_;
    pid_t pid_ = -1;
    int fd_ = -1;
    bool reaped_ = false;
    bool ended_ = false;
    bool settled_ = true;
    std::string log_;
};

// ---- The session ---------------------------------------------------------------------

// The questions, as the tests' expected files have them, in the order asked.
std::vector<std::string> read_prompts() {
    std::ifstream in(QLX_EXPECTED_DIR "/prompts.txt");
    std::vector<std::string> lines(4);
    for (std::string& line : lines)
        std::getline(in, line);
    return lines;
}
const std::vector<std::string> prompts = read_prompts();
const std::string& help_prompt = prompts[0];
const std::string& mix_prompt = prompts[1];
const std::string& volume_prompt = prompts[2];
const std::string& continue_prompt = prompts[3];

// The cursor stands just after `prompt` and its blank, on the row that shows it.
std::function<bool(const ScreenModel&)> waiting_at(const std::string& prompt) {
    return [prompt](const ScreenModel& s) {
        return s.row_text(s.cursor_y()) == prompt &&
               s.cursor_x() == static_cast<int>(prompt.size()) + 1;
    };
}

// Whatever the step shows: it is over once its output has come and gone quiet.
bool anything(const ScreenModel&) {
    return true;
}

// "A123456789B123456789...": every tenth byte tells its place.
std::string long_answer(int length) {
    std::string text;
    for (int n = 0; n < length; ++n)
        text += n % 10 == 0 ? static_cast<char>('A' + n / 10) : static_cast<char>('0' + n % 10);
    return text;
}

std::string escaped(std::string_view bytes) {
    std::string s;
    for (unsigned char c : bytes) {
        if (c == 0x1B) {
            s += "\\e";
        } else if (c == '\r') {
            s += "\\r";
        } else if (c == '\n') {
            s += "\\n";
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            s += hex;
        } else {
            s += static_cast<char>(c);
        }
    }
    return s;
}

struct Figure {
    std::string name;
    std::size_t bytes = 0;
    long changed = 0;
    long rows = 0;
    int samples = 0;
    double worst = 0;  // the highest bytes over limit of a single step

    void add(const Step& s) {
        bytes += s.activity.bytes;
        changed += s.change.cells;
        rows += std::max(s.change.rows, 1);
        ++samples;
        worst = std::max(
            worst, static_cast<double>(s.activity.bytes) / limit_of(s.change.cells, s.change.rows));
    }
    // A step always leaves the cursor somewhere, so it may take one address
    // even when no row changed.
    static double limit_of(long changed, long rows) {
        return bytes_per_changed_char * static_cast<double>(changed) +
               static_cast<double>(cursor_address_bytes * std::max(rows, 1L));
    }
    double limit() const {
        return bytes_per_changed_char * static_cast<double>(changed) +
               static_cast<double>(cursor_address_bytes * rows);
    }
};

struct Checks {
    int full_clears = 0;
    // Rows written without a change, or with more unchanged cells in a row sent
    // again than a cursor move takes.
    int lines_resent = 0;
    std::size_t cells_resent = 0;
    std::map<std::string, int> unknown;

    void add(const Step& s, const std::string& what, bool verbose) {
        full_clears += s.activity.full_clears;
        cells_resent += s.activity.cells_resent;
        for (const auto& [id, line] : s.activity.lines) {
            const bool unchanged =
                line.resent == line.written && line.written > resent_cells_allowed;
            if (unchanged || line.longest_resent_run > resent_cells_allowed) {
                ++lines_resent;
                std::printf("  %s: a row had %d of %d cells sent again unchanged, %d in a row\n",
                            what.c_str(), line.resent, line.written, line.longest_resent_run);
            }
        }
        for (const auto& [name, count] : s.activity.unknown)
            unknown[name] += count;
        if (s.activity.full_clears > 0)
            std::printf("  %s: the whole screen was cleared\n", what.c_str());
        if (verbose) std::printf("  %-40s %s\n", what.c_str(), escaped(s.bytes).c_str());
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "-v") != 0)) {
        std::fprintf(stderr, "usage: %s PROGRAM [-v]\n", argv[0]);
        return 2;
    }
    const bool verbose = argc == 3;
    const std::string program = std::filesystem::absolute(argv[1]).string();

    char pattern[] = "/tmp/qlx102-terminal-bytes-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::filesystem::path dir = pattern;
    int result = 0;
    {
        Session session(program.c_str(), dir);
        if (!session.started()) {
            std::perror("forkpty");
            return 2;
        }
        Checks checks;
        Figure report{"report of one calculation"};
        Figure at_end{"key typed at the end of a line"};
        Figure in_middle{"key typed in the middle of a 70-char line"};
        Figure cursor_keys{"Right along the 70-char line (cursor only)"};
        bool lost = false;

        // Every step but the first screen goes through the checks. Once the
        // session is off its script, the rest is not played.
        const auto run = [&](const std::string& what, std::string_view keys,
                             const std::function<bool(const ScreenModel&)>& done,
                             Figure* figure = nullptr) {
            if (lost) return;
            const Step s = session.step(keys, done);
            checks.add(s, what, verbose);
            if (!session.settled()) {
                std::printf("  %s: the expected screen did not come\n", what.c_str());
                lost = true;
                return;
            }
            if (figure != nullptr) figure->add(s);
        };

        const Step start = session.step("", waiting_at(help_prompt));
        if (!session.settled()) {
            std::printf("the help question did not show\n");
            lost = true;
        }
        run("help answer", "x\r", waiting_at(mix_prompt));
        run("mix answer", "2\r", waiting_at(volume_prompt));
        run("volume typed", "2.5", anything);
        run("report 1", "\r", waiting_at(continue_prompt), &report);
        run("continue", "c\r", waiting_at(mix_prompt));

        // A 70-byte mix answer typed key by key, then edited in its middle.
        const std::string line = long_answer(70);
        for (std::size_t i = 0; i < line.size(); ++i)
            run("key at the end " + std::to_string(i), line.substr(i, 1), anything, &at_end);
        run("Home", "\x1b[H", anything);
        for (int i = 0; i < 35; ++i)
            run("Right " + std::to_string(i), "\x1b[C", anything, &cursor_keys);
        for (int i = 0; i < 10; ++i)
            run("key in the middle " + std::to_string(i), "#", anything, &in_middle);
        run("Esc", "\x1b",
            [](const ScreenModel& s) { return s.row_text(s.cursor_y()) == mix_prompt; });
        run("mix answer", "3\r", waiting_at(volume_prompt));
        run("volume typed", "1", anything);
        run("report 2", "\r", waiting_at(continue_prompt), &report);
        run("continue", "s\r", anything);
        const int status = session.wait_for_end();

        std::printf("Terminal output of qlx102 on %dx%d, TERM=xterm-256color, LANG=C.UTF-8\n",
                    screen_width, screen_height);
        std::printf("limit: %.1f bytes per changed character + %d per row touched\n\n",
                    bytes_per_changed_char, cursor_address_bytes);
        std::printf("%-44s %7s %7s %5s %7s %9s %8s %6s\n", "per step", "bytes", "changed", "rows",
                    "limit", "/changed", "/limit", "worst");
        std::printf("%-44s %7zu %7d %5d\n", "first screen (not held to the limit)",
                    start.activity.bytes, start.change.cells, start.change.rows);
        for (const Figure* f : {&report, &at_end, &in_middle, &cursor_keys}) {
            if (f->samples == 0) continue;
            const double n = f->samples;
            const double bytes = static_cast<double>(f->bytes);
            std::printf("%-44s %7.1f %7.1f %5.2f %7.1f %9.2f %8.2f %6.2f  (%d)\n", f->name.c_str(),
                        bytes / n, static_cast<double>(f->changed) / n,
                        static_cast<double>(f->rows) / n, f->limit() / n,
                        f->changed > 0 ? bytes / static_cast<double>(f->changed) : 0,
                        bytes / f->limit(), f->worst, f->samples);
            if (f->worst > 1.0) result = 1;
        }
        std::printf(
            "\n/changed: bytes per changed character; /limit: bytes over the limit; worst: the\n"
            "highest /limit of a single step; (n): steps measured\n");
        std::printf("full-screen clears after the first screen: %d\n", checks.full_clears);
        std::printf("rows with more than %d unchanged cells sent again: %d\n", resent_cells_allowed,
                    checks.lines_resent);
        std::printf(
            "unchanged cells sent again in all (blanks between words, moves by text): %zu\n",
            checks.cells_resent);
        for (const auto& [name, count] : checks.unknown)
            std::printf("sequence the model ignored: %s (%d)\n", name.c_str(), count);
        const ScreenModel& end = session.screen();
        if (verbose) {
            std::printf("the screen at the end, as the model has it:\n");
            for (int y = 0; y < screen_height; ++y)
                std::printf("%2d|%s\n", y, end.row_text(y).c_str());
        }
        std::printf("at the end: exit status %d, autowrap %s, cursor %s\n", status,
                    end.autowrap() ? "on" : "off", end.cursor_visible() ? "shown" : "hidden");
        if (checks.full_clears > 0 || checks.lines_resent > 0 || lost || status != 0 ||
            !end.autowrap() || !end.cursor_visible()) {
            result = 1;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return result;
}
