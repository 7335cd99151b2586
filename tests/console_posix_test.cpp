// The POSIX console backend against a pseudo-terminal: each scenario runs in a
// child process whose standard input and output are the terminal, and the test
// plays the terminal on the other side with the tests' VT screen model.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <util.h>
#else
#include <pty.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console_ops.h"
#include "cp850_glyphs.h"
#include "posix_terminal.h"
#include "text_codes.h"
#include "vt_screen_model.h"

namespace textio {
namespace {

// ---- The terminal side --------------------------------------------------------

using Terminal = testing_support::VtScreenModel;

// The controls the backend sent that are not among the ones it is meant to
// send: cursor moves and addresses, erases, scrolling regions, colours,
// autowrap, cursor visibility, marked pastes, the bell and the cursor query.
std::vector<std::string> not_understood(const Terminal& t) {
    static const std::vector<std::string> sent_by_design = {
        "C0 7",       "C0 8",       "C0 10", "C0 13", "CSI ?7h", "CSI ?7l", "CSI ?25h", "CSI ?25l",
        "CSI ?2004h", "CSI ?2004l", "CSI A", "CSI B", "CSI C",   "CSI D",   "CSI G",    "CSI d",
        "CSI H",      "CSI J",      "CSI K", "CSI X", "CSI r",   "CSI m",   "CSI 6n"};
    std::vector<std::string> others;
    for (const std::string& name : t.controls_seen()) {
        if (std::find(sent_by_design.begin(), sent_by_design.end(), name) == sent_by_design.end()) {
            others.push_back(name);
        }
    }
    return others;
}

// ---- Running a scenario on a pseudo-terminal ------------------------------------

// The child's side: where it reports, and where commands from the test come in.
struct Child {
    int report_fd;
    int command_fd;

    void report(const std::string& line) const {
        const std::string l = line + "\n";
        [[maybe_unused]] const ssize_t n = write(report_fd, l.data(), l.size());
    }
    std::string wait_command() const {
        std::string line;
        char c;
        while (read(command_fd, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
};

using Scenario = std::function<void(ConsoleOps&, const Child&)>;

struct PtyRun;

// What a step of the test's script sees, and what it can do.
struct Control {
    PtyRun& run;
    void send(std::string_view bytes) const;
    void command(const std::string& line) const;
    void signal(int sig) const;
    void resize(int cols, int rows) const;
    termios settings() const;
    void hang_up() const;
};

struct Step {
    std::function<bool(const PtyRun&)> when;
    std::function<void(const Control&)> act;
};

struct PtyRun {
    int master = -1;
    pid_t child = -1;  // the scenario's process (the shell's when job control is on)
    pid_t job = -1;    // the scenario's process under job control
    int command_write = -1;
    std::string output;
    std::string report;
    std::unique_ptr<Terminal> term;
    termios before{};
    termios after{};
    bool after_known = false;
    int status = -1;
    bool timed_out = false;

    bool reported(const std::string& line) const { return reports(line) > 0; }
    int reports(const std::string& line) const {
        int n = 0;
        const std::string whole = line + "\n";
        for (size_t at = report.find(whole); at != std::string::npos;
             at = report.find(whole, at + 1)) {
            if (at == 0 || report[at - 1] == '\n') ++n;
        }
        return n;
    }
    size_t count(std::string_view what) const {
        size_t n = 0;
        for (size_t at = output.find(what); at != std::string::npos;
             at = output.find(what, at + 1)) {
            ++n;
        }
        return n;
    }
};

void Control::send(std::string_view bytes) const {
    [[maybe_unused]] const ssize_t n = write(run.master, bytes.data(), bytes.size());
}
void Control::command(const std::string& line) const {
    const std::string l = line + "\n";
    [[maybe_unused]] const ssize_t n = write(run.command_write, l.data(), l.size());
}
void Control::signal(int sig) const {
    kill(run.job > 0 ? run.job : run.child, sig);
}
void Control::resize(int cols, int rows) const {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(run.master, TIOCSWINSZ, &ws);
}
termios Control::settings() const {
    termios t{};
    tcgetattr(run.master, &t);
    return t;
}
void Control::hang_up() const {
    close(run.master);
    run.master = -1;
}

Step when_reported(const std::string& line, std::function<void(const Control&)> act) {
    return {[line](const PtyRun& r) { return r.reported(line); }, std::move(act)};
}

// A terminal's settings as a freshly made pseudo-terminal has them.
termios normal_settings() {
    int m = -1;
    int s = -1;
    termios t{};
    if (openpty(&m, &s, nullptr, nullptr, nullptr) == 0) {
        tcgetattr(s, &t);
        close(m);
        close(s);
    }
    return t;
}

bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc);
}

// The scenario's process: a console on the terminal, the locale set first as the
// program does, and the end through exit so that the exit-time steps run.
[[noreturn]] void run_scenario(const Scenario& scenario, const Child& child, const char* locale) {
    setlocale(LC_CTYPE, locale);
    static std::unique_ptr<ConsoleOps> console;
    console = make_platform_console();
    scenario(*console, child);
    std::exit(0);
}

// A shell's part in job control: the scenario runs as a job in a process group of
// its own that owns the terminal; when it stops, the shell takes the terminal
// back and says so, and the test's commands continue it.
[[noreturn]] void run_shell(const Scenario& scenario, const Child& child, const char* locale) {
    int go[2];
    if (pipe(go) != 0) _exit(100);
    const pid_t job = fork();
    if (job == 0) {
        setpgid(0, 0);
        char c;
        close(go[1]);
        [[maybe_unused]] const ssize_t n = read(go[0], &c, 1);
        close(go[0]);
        run_scenario(scenario, child, locale);
    }
    close(go[0]);
    setpgid(job, job);
    ::signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(STDIN_FILENO, job);
    child.report("job " + std::to_string(job));
    [[maybe_unused]] const ssize_t n = write(go[1], "g", 1);
    close(go[1]);
    fcntl(child.command_fd, F_SETFL, O_NONBLOCK);
    std::string pending;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(job, &status, WUNTRACED | WNOHANG);
        if (r == job && WIFSTOPPED(status)) {
            tcsetpgrp(STDIN_FILENO, getpgrp());
            child.report("stopped");
        } else if (r == job) {
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
        char c;
        while (read(child.command_fd, &c, 1) == 1) {
            if (c != '\n') {
                pending += c;
                continue;
            }
            if (pending == "fg") tcsetpgrp(STDIN_FILENO, job);
            if (pending == "fg" || pending == "bg") kill(-job, SIGCONT);
            pending.clear();
        }
        pollfd p{child.command_fd, POLLIN, 0};
        poll(&p, 1, 10);
    }
}

struct Options {
    int cols = 40;
    int rows = 10;
    const char* locale = "C.UTF-8";
    bool job_control = false;
    std::function<void(Terminal&)> setup = nullptr;
    const char* term = "xterm-256color";  // TERM in the scenario, unset when null
};

PtyRun run_on_pty(const Scenario& scenario, std::vector<Step> steps, const Options& o = {}) {
    PtyRun run;
    run.before = normal_settings();
    run.term = std::make_unique<Terminal>(o.cols, o.rows);
    if (o.setup) o.setup(*run.term);
    int report[2];
    int command[2];
    if (pipe(report) != 0 || pipe(command) != 0) return run;
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(o.cols);
    ws.ws_row = static_cast<unsigned short>(o.rows);
    fflush(nullptr);
    run.child = forkpty(&run.master, nullptr, &run.before, &ws);
    if (run.child == 0) {
        if (o.term != nullptr) {
            setenv("TERM", o.term, 1);
        } else {
            unsetenv("TERM");
        }
        close(report[0]);
        close(command[1]);
        const Child child{report[1], command[0]};
        if (o.job_control) run_shell(scenario, child, o.locale);
        run_scenario(scenario, child, o.locale);
    }
    close(report[1]);
    close(command[0]);
    run.command_write = command[1];
    fcntl(report[0], F_SETFL, O_NONBLOCK);
    fcntl(run.master, F_SETFL, O_NONBLOCK);

    // A scenario that hangs is ended; its test then fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    size_t next = 0;
    bool exited = false;
    bool report_open = true;
    for (;;) {
        pollfd fds[2] = {{run.master, POLLIN, 0}, {report[0], POLLIN, 0}};
        poll(fds, 2, 20);
        char buffer[4096];
        if (run.master >= 0) {
            for (;;) {
                const ssize_t n = read(run.master, buffer, sizeof buffer);
                if (n <= 0) break;
                run.output.append(buffer, static_cast<size_t>(n));
                run.term->feed({buffer, static_cast<size_t>(n)});
                const std::string replies = run.term->take_replies();
                if (!replies.empty()) {
                    [[maybe_unused]] const ssize_t w =
                        write(run.master, replies.data(), replies.size());
                }
                pollfd p{run.master, POLLIN, 0};
                if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
            }
        }
        for (;;) {
            const ssize_t n = read(report[0], buffer, sizeof buffer);
            if (n > 0) {
                run.report.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n == 0) report_open = false;
            break;
        }
        if (run.job < 0) {
            const size_t at = run.report.find("job ");
            if (at != std::string::npos && run.report.find('\n', at) != std::string::npos) {
                run.job = std::atoi(run.report.c_str() + at + 4);
            }
        }
        while (next < steps.size() && steps[next].when(run)) {
            steps[next++].act(Control{run});
        }
        if (!exited) {
            int status = 0;
            if (waitpid(run.child, &status, WNOHANG) == run.child) {
                exited = true;
                run.status = status;
            }
        }
        if (exited && !report_open) {
            pollfd p{run.master, POLLIN, 0};
            if (run.master < 0 || poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            run.timed_out = true;
            kill(run.child, SIGKILL);
            if (run.job > 0) kill(run.job, SIGKILL);
            waitpid(run.child, &run.status, 0);
            break;
        }
    }
    if (run.master >= 0) {
        run.after_known = tcgetattr(run.master, &run.after) == 0;
        close(run.master);
    }
    close(report[0]);
    close(command[1]);
    EXPECT_FALSE(run.timed_out) << "the scenario did not end; report:\n" << run.report;
    EXPECT_EQ(next, steps.size()) << "steps left undone; report:\n" << run.report;
    return run;
}

// ---- Helpers for scenarios --------------------------------------------------------

struct Handles {
    ConsoleHandle in;
    ConsoleHandle out;
};

// The first console use as the text services make it.
Handles first_use(ConsoleOps& c) {
    const Handles h{c.get_std_handle(StdHandleId::input), c.get_std_handle(StdHandleId::output)};
    uint32_t mode = 0;
    if (c.get_console_mode(h.in, mode)) c.set_console_mode(h.in, mode | enable_processed_input);
    return h;
}

ScreenBufferInfo screen_info(ConsoleOps& c, ConsoleHandle out) {
    ScreenBufferInfo info;
    c.get_screen_buffer_info(out, info);
    return info;
}

// A cell as "x,y" and a size as "WxH", as the scenarios report them.
std::string cell_text(Coord at) {
    return std::to_string(at.x) + "," + std::to_string(at.y);
}

std::string size_text(Coord size) {
    return std::to_string(size.x) + "x" + std::to_string(size.y);
}

void clear(ConsoleOps& c, ConsoleHandle out) {
    const ScreenBufferInfo info = screen_info(c, out);
    uint32_t written = 0;
    for (int y = info.size.y - 1; y >= 0; --y) {
        c.fill_attribute(out, 7, static_cast<uint32_t>(info.size.x), {0, static_cast<int16_t>(y)},
                         written);
        c.fill_character(out, ' ', static_cast<uint32_t>(info.size.x), {0, static_cast<int16_t>(y)},
                         written);
    }
    c.set_cursor_position(out, {0, 0});
}

void put(ConsoleOps& c, ConsoleHandle out, std::string_view text, int x, int y) {
    std::vector<CharCell> cells;
    for (char ch : text)
        cells.push_back({static_cast<uint8_t>(ch), 7});
    c.write_output_row(out, cells.data(), static_cast<int16_t>(cells.size()),
                       {static_cast<int16_t>(x), static_cast<int16_t>(y)});
}

// Waits for the next input record as the key source does: a peek, and a
// sleep of 25 ms while none is pending, then a read of what the peek showed.
// None when the handle takes no input.
std::optional<InputRecord> next_record(ConsoleOps& c, ConsoleHandle in) {
    InputRecord r;
    uint32_t n = 0;
    for (;;) {
        if (!c.peek_input(in, &r, 1, n)) return std::nullopt;
        if (n == 1) break;
        c.sleep(25);
    }
    if (!c.read_input(in, &r, 1, n) || n != 1) return std::nullopt;
    return r;
}

// Waits for one key press and gives its character byte.
uint8_t next_char(ConsoleOps& c, ConsoleHandle in) {
    for (;;) {
        const std::optional<InputRecord> r = next_record(c, in);
        if (!r) return 0;
        if (r->key.key_down) return r->key.ch;
    }
}

std::string describe(const KeyEventRecord& k) {
    return "key " + std::to_string(k.virtual_key) + " " + std::to_string(k.scan_code) + " " +
           std::to_string(k.ch) + " " + std::to_string(k.control_state) +
           (k.key_down ? " down" : " up");
}

bool utf8_locale_available() {
    const char* was = setlocale(LC_CTYPE, nullptr);
    const std::string saved = was != nullptr ? was : "C";
    const bool ok = setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    setlocale(LC_CTYPE, saved.c_str());
    return ok;
}

#define REQUIRE_UTF8()                                                          \
    do {                                                                        \
        if (!utf8_locale_available()) GTEST_SKIP() << "no C.UTF-8 locale here"; \
    } while (false)

// ---- Tests ------------------------------------------------------------------------

TEST(ConsolePosix, RawModeKeepsSignalKeysAndEverythingIsRestoredAtExit) {
    termios during{};
    const PtyRun run = run_on_pty(
        [](ConsoleOps& c, const Child& child) {
            const Handles h = first_use(c);
            clear(c, h.out);
            put(c, h.out, "Hello", 0, 0);
            c.set_cursor_position(h.out, {5, 0});
            CursorInfo ci;
            c.get_cursor_info(h.out, ci);
            ci.visible = false;
            c.set_cursor_info(h.out, ci);
            c.sleep(1);
            child.report("raw");
            child.wait_command();
        },
        {when_reported("raw", [&](const Control& ctl) {
            during = ctl.settings();
            ctl.command("end");
        })});
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | IEXTEN), 0u);
    EXPECT_NE(during.c_lflag & ISIG, 0u);
    EXPECT_EQ(during.c_iflag & (ICRNL | IXON | INLCR | IGNCR), 0u);
    EXPECT_EQ(during.c_oflag & OPOST, 0u);
    EXPECT_EQ(during.c_cc[VMIN], 1);
    ASSERT_TRUE(run.after_known);
    EXPECT_TRUE(same_settings(run.after, run.before));
    // Autowrap goes off and pastes are marked before anything is drawn, and
    // both come back at the end, with the cursor shown; there is no alternate
    // screen.
    EXPECT_EQ(run.output.rfind("\x1b[?7l\x1b[?2004h", 0), 0u);
    EXPECT_NE(run.output.find("\x1b[?7h"), std::string::npos);
    EXPECT_EQ(run.output.find("\x1b[?1049"), std::string::npos);
    EXPECT_EQ(run.output.find("\x1b[?47"), std::string::npos);
    EXPECT_TRUE(run.term->autowrap());
    EXPECT_FALSE(run.term->pastes_marked());
    EXPECT_TRUE(run.term->cursor_visible());
    EXPECT_EQ(run.term->row_text(0), "Hello");
    EXPECT_EQ(run.term->cursor_x(), 5);
    EXPECT_EQ(run.term->cursor_y(), 0);
    EXPECT_EQ(run.term->cursor_queries(), 1);
    EXPECT_TRUE(not_understood(*run.term).empty()) << not_understood(*run.term).front();
}

TEST(ConsolePosix, CellsAreAddressedOnlyWhereTheCursorIsNotAlready) {
    const PtyRun run = run_on_pty(
        [](ConsoleOps& c, const Child&) {
            const Handles h = first_use(c);
            clear(c, h.out);
            c.sleep(1);  // the screen is known to be blank from here
            put(c, h.out, "abc", 0, 0);
            put(c, h.out, "def", 3, 0);
            put(c, h.out, "line two", 0, 1);
            put(c, h.out, "X", 10, 5);
            c.set_cursor_position(h.out, {11, 5});
            c.sleep(1);
        },
        {});
    // Segments that follow on from each other go out as one run, the next row
    // starts with a line end, and a jump costs no more than an absolute address.
    const size_t at = run.output.find("abcdef\r\nline two");
    ASSERT_NE(at, std::string::npos) << run.output;
    const size_t x = run.output.find('X', at);
    ASSERT_NE(x, std::string::npos);
    EXPECT_LE(x - (at + 16), std::string("\x1b[6;11H").size()) << run.output;
    EXPECT_EQ(run.term->rows_text()[0], "abcdef");
    EXPECT_EQ(run.term->rows_text()[1], "line two");
    EXPECT_EQ(run.term->rows_text()[5], "          X");
    // The cursor already stands after the X: no move is sent for it.
    EXPECT_EQ(run.output.find("\x1b[6;12H"), std::string::npos);
    EXPECT_EQ(run.term->cursor_x(), 11);
    EXPECT_TRUE(not_understood(*run.term).empty());
}

TEST(ConsolePosix, EveryByteShowsItsGlyphAndNoneIsAControlByte) {
    REQUIRE_UTF8();
    const PtyRun run = run_on_pty(
        [](ConsoleOps& c, const Child&) {
            const Handles h = first_use(c);
            clear(c, h.out);
            for (int row = 0; row < 8; ++row) {
                std::string bytes;
                for (int i = 0; i < 32; ++i)
                    bytes.push_back(static_cast<char>(row * 32 + i));
                put(c, h.out, bytes, 0, row);
            }
            c.sleep(1);
        },
        {});
    for (int row = 0; row < 8; ++row) {
        std::string expected;
        for (int i = 0; i < 32; ++i) {
            expected += cp850_cell_text(static_cast<uint8_t>(row * 32 + i), true);
        }
        while (!expected.empty() && expected.back() == ' ')
            expected.pop_back();
        EXPECT_EQ(run.term->row_text(row), expected) << "row " << row;
    }
    EXPECT_TRUE(not_understood(*run.term).empty()) << not_understood(*run.term).front();
    EXPECT_EQ(run.term->bells(), 0);
}

TEST(ConsolePosix, TerminalThatIsNotUtf8ShowsQuestionMarks) {
    const PtyRun run = run_on_pty(
        [](ConsoleOps& c, const Child&) {
            const Handles h = first_use(c);
            clear(c, h.out);
            put(c, h.out,
                "a\x87\x01\x1b\x7f"
                "b",
                0, 0);
            c.sleep(1);
        },
        {}, {.locale = "C"});
    EXPECT_EQ(run.term->row_text(0), "a????b");
}

TEST(ConsolePosix, BottomRightCellDoesNotScroll) {
    const PtyRun run = run_on_pty(
        [](ConsoleOps& c, const Child&) {
            const Handles h = first_use(c);
            clear(c, h.out);
            put(c, h.out, "top", 0, 0);
            put(c, h.out, std::string(40, 'z'), 0, 9);
            c.set_cursor_position(h.out, {39, 9});
            c.sleep(1);
        },
        {});
    EXPECT_EQ(run.term->row_text(0), "top");
    EXPECT_EQ(run.term->row_text(9), std::string(40, 'z'));
    EXPECT_TRUE(run.term->scrollback().empty());
    EXPECT_EQ(run.term->cursor_x(), 39);
    EXPECT_EQ(run.term->cursor_y(), 9);
}

// The writer's scroll of the whole screen: rows 1 to the last onto row 0, then
// the freed row blanked.
void scroll_screen_up(ConsoleOps& c, ConsoleHandle out, int cols, int rows, bool blank) {
    c.scroll_buffer(out, {0, 1, static_cast<int16_t>(cols - 1), static_cast<int16_t>(rows - 1)},
                    {0, 0}, {' ', 7});
    if (blank) {
        uint32_t written = 0;
        const Coord last{0, static_cast<int16_t>(rows - 1)};
        c.fill_attribute(out, 7, static_cast<uint32_t>(cols), last, written);
        c.fill_character(out, ' ', static_cast<uint32_t>(cols), last, written);
    }
}

Scenario lines_then_scroll(bool blank_after_scroll) {
    return [blank_after_scroll](ConsoleOps& c, const Child&) {
        const Handles h = first_use(c);
        clear(c, h.out);
        for (int y = 0; y < 5; ++y)
            put(c, h.out, "row " + std::to_string(y), 0, y);
        for (int k = 5; k < 8; ++k) {
            scroll_screen_up(c, h.out, 40, 5, blank_after_scroll);
            put(c, h.out, "row " + std::to_string(k), 0, 4);
        }
        c.set_cursor_position(h.out, {0, 4});
        c.sleep(1);
    };
}

TEST(ConsolePosix, WholeScreenScrollSendsRowsToTheScrollback) {
    const PtyRun run = run_on_pty(lines_then_scroll(true), {}, {.cols = 40, .rows = 5});
    EXPECT_EQ(run.term->rows_text(),
              (std::vector<std::string>{"row 3", "row 4", "row 5", "row 6", "row 7"}));
    EXPECT_EQ(run.term->scrollback(), (std::vector<std::string>{"row 0", "row 1", "row 2"}));
    EXPECT_EQ(run.output.find("r\x1b"), std::string::npos) << "no scrolling region";
    EXPECT_EQ(run.count("\x1b[r"), 0u);
}

TEST(ConsolePosix, BlankingRowsTheScrollBlankedCostsNoBytes) {
    const PtyRun blanked = run_on_pty(lines_then_scroll(true), {}, {.cols = 40, .rows = 5});
    const PtyRun plain = run_on_pty(lines_then_scroll(false), {}, {.cols = 40, .rows = 5});
    EXPECT_EQ(blanked.output, plain.output);
}

TEST(ConsolePosix, BandOfRowsScrollsInARegionThatIsThenReset) {
    const PtyRun run = run_on_pty(
        [](ConsoleOps& c, const Child&) {
            const Handles h = first_use(c);
            clear(c, h.out);
            for (int y = 0; y < 6; ++y)
                put(c, h.out, "row " + std::to_string(y), 0, y);
            // Rows 2 and 3 up onto row 1; row 3 is left blank, rows 4 and 5 stay.
            c.scroll_buffer(h.out, {0, 2, 39, 3}, {0, 1}, {' ', 7});
            c.set_cursor_position(h.out, {3, 5});
            c.sleep(1);
        },
        {}, {.cols = 40, .rows = 6});
    EXPECT_EQ(run.term->rows_text(),
              (std::vector<std::string>{"row 0", "row 2", "row 3", "", "row 4", "row 5"}));
    EXPECT_TRUE(run.term->scrollback().empty());
    EXPECT_NE(run.output.find("\x1b[2;4r"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\x1b[r"), std::string::npos);
    EXPECT_EQ(run.term->cursor_x(), 3);
    EXPECT_EQ(run.term->cursor_y(), 5);
}

TEST(ConsolePosix, OtherMovesOfARectangleAreDrawn) {
    const PtyRun run = run_on_pty(
        [](ConsoleOps& c, const Child&) {
            const Handles h = first_use(c);
            clear(c, h.out);
            put(c, h.out, "abcdefgh", 0, 0);
            put(c, h.out, "ijklmnop", 0, 1);
            // Columns 1 to 3 of both rows two cells right, the uncovered cells as '.'.
            c.scroll_buffer(h.out, {1, 0, 3, 1}, {3, 0}, {'.', 7});
            // A rectangle moved down onto row 3, partly off the right edge.
            c.scroll_buffer(h.out, {6, 0, 7, 0}, {38, 3}, {' ', 7});
            c.sleep(1);
        },
        {}, {.cols = 40, .rows = 5});
    EXPECT_EQ(run.term->row_text(0), "a..bcd");
    EXPECT_EQ(run.term->row_text(1), "i..jklop");
    EXPECT_EQ(run.term->row_text(3), std::string(38, ' ') + "gh");
}

TEST(ConsolePosix, OutOfRangeCallsFailAndRowsAreClipped) {
    const PtyRun run = run_on_pty(
        [](ConsoleOps& c, const Child& child) {
            const Handles h = first_use(c);
            clear(c, h.out);
            std::string r;
            r += c.set_cursor_position(h.out, {40, 0}) ? "1" : "0";
            r += c.set_cursor_position(h.out, {0, 5}) ? "1" : "0";
            r += c.set_cursor_position(h.out, {-1, 0}) ? "1" : "0";
            CharCell cell{'x', 7};
            r += c.write_output_row(h.out, &cell, 1, {40, 0}) ? "1" : "0";
            r += c.set_window_info(h.out, {0, 0, 39, 4}) ? "1" : "0";
            r += c.set_window_info(h.out, {0, 1, 39, 5}) ? "1" : "0";
            uint32_t written = 0;
            c.fill_character(h.out, '#', 1000, {38, 4}, written);
            r += " " + std::to_string(written);
            child.report(r);
            put(c, h.out, "0123456789", 35, 0);
            c.sleep(1);
        },
        {}, {.cols = 40, .rows = 5});
    EXPECT_TRUE(run.reported("000010 2")) << run.report;
    EXPECT_EQ(run.term->row_text(0), std::string(35, ' ') + "01234");
    EXPECT_EQ(run.term->row_text(4), std::string(38, ' ') + "##");
}

TEST(ConsolePosix, KeysBecomeKeyEventRecords) {
    REQUIRE_UTF8();
    const PtyRun run = run_on_pty(
        [](ConsoleOps& c, const Child& child) {
            const Handles h = first_use(c);
            child.report("raw");
            for (int i = 0; i < 8; ++i)
                child.report(describe(next_record(c, h.in).value_or(InputRecord{}).key));
        },
        {when_reported("raw", [](const Control& ctl) { ctl.send("a\x1b[1;5C\xc3"); }),
         when_reported("key 39 77 0 264 up", [](const Control& ctl) { ctl.send("\xa7"); }),
         when_reported("key 0 0 135 0 up", [](const Control& ctl) { ctl.send("\x1b"); })});
    EXPECT_EQ(run.report,
              "raw\n"
              "key 65 30 97 0 down\nkey 65 30 97 0 up\n"
              "key 39 77 0 264 down\nkey 39 77 0 264 up\n"
              "key 0 0 135 0 down\nkey 0 0 135 0 up\n"
              "key 27 1 27 0 down\nkey 27 1 27 0 up\n");
}

// A lone Esc is the Esc key once the terminal has been quiet for the Esc
// timeout (tens of milliseconds): bytes a moment later are keys of their own,
// bytes in the same breath complete a sequence.
TEST(ConsolePosix, EscTimeoutTellsTheEscKeyFromASequence) {
    struct Case {
        const char* what;
        std::chrono::milliseconds gap;  // between the Esc and "[A"
        std::string keys;               // virtual keys pressed, modifiers left out
    };
    const Case cases[] = {
        {"well after the timeout", std::chrono::milliseconds(600), "27 219 65 90"},
        {"right after", std::chrono::milliseconds(0), "38 90"},
    };
    for (const Case& k : cases) {
        const PtyRun run = run_on_pty(
            [](ConsoleOps& c, const Child& child) {
                const Handles h = first_use(c);
                child.report("raw");
                std::string keys;
                for (;;) {
                    const InputRecord r = next_record(c, h.in).value_or(InputRecord{});
                    const uint16_t vk = r.key.virtual_key;
                    if (!r.key.key_down || vk == vk_shift || vk == vk_control || vk == vk_menu) {
                        continue;
                    }
                    keys += (keys.empty() ? "" : " ") + std::to_string(vk);
                    if (vk == 'Z') break;
                }
                child.report(keys);
            },
            {when_reported("raw", [&](const Control& ctl) {
                ctl.send("\x1b");
                if (k.gap.count() > 0) std::this_thread::sleep_for(k.gap);
                ctl.send("[A");
                ctl.send("z");
            })});
        EXPECT_TRUE(run.reported(k.keys)) << k.what << "\n" << run.report;
    }
}

TEST(ConsolePosix, PeekNeverTakesAndReadTakesOneAtATime) {
    const PtyRun run = run_on_pty(
        [](ConsoleOps& c, const Child& child) {
            const Handles h = first_use(c);
            InputRecord r[4];
            uint32_t n = 0;
            c.peek_input(h.in, r, 4, n);
            child.report("empty " + std::to_string(n));
            while (n < 4) {
                c.sleep(25);
                c.peek_input(h.in, r, 4, n);
            }
            c.peek_input(h.in, r, 4, n);
            child.report("peeked " + std::to_string(n) + " " + std::to_string(r[2].key.ch));
            c.read_input(h.in, r, 1, n);
            child.report("read " + std::to_string(n) + " " + std::to_string(r[0].key.ch));
            c.peek_input(h.in, r, 4, n);
            child.report("left " + std::to_string(n));
        },
        {when_reported("empty 0", [](const Control& ctl) { ctl.send("xy"); })});
    EXPECT_TRUE(run.reported("peeked 4 121")) << run.report;
    EXPECT_TRUE(run.reported("read 1 120"));
    EXPECT_TRUE(run.reported("left 3"));
}

TEST(ConsolePosix, KeysTypedBeforeRawModeAreKept) {
    const PtyRun run = run_on_pty(
        [](ConsoleOps& c, const Child& child) {
            child.report("waiting");
            child.wait_command();
            const Handles h = first_use(c);
            std::string got;
            got += static_cast<char>(next_char(c, h.in));
            got += static_cast<char>(next_char(c, h.in));
            child.report("got " + got);
        },
        {when_reported("waiting", [](const Control& ctl) {
            ctl.send("xy");
            ctl.command("go");
        })});
    EXPECT_TRUE(run.reported("got xy")) << run.report;
}

TEST(ConsolePosix, CursorReportIsReadApartFromKeysTypedBeforeIt) {
    const PtyRun run = run_on_pty(
        [](ConsoleOps& c, const Child& child) {
            const Handles h = first_use(c);
            const ScreenBufferInfo info = screen_info(c, h.out);
            child.report("at " + cell_text(info.cursor) + " size " + size_text(info.size));
            child.report(std::string("key ") + static_cast<char>(next_char(c, h.in)));
            // A known cursor is not asked for again.
            const Coord cursor = screen_info(c, h.out).cursor;
            put(c, h.out, "!", cursor.x, cursor.y);
            c.sleep(1);
        },
        {}, {.setup = [](Terminal& t) {
            t.feed("\x1b[4;8H");  // the shell left its cursor at 7,3
            t.sent_before_report = "k";
        }});
    EXPECT_TRUE(run.reported("at 7,3 size 40x10")) << run.report;
    EXPECT_TRUE(run.reported("key k"));
    EXPECT_EQ(run.term->cursor_queries(), 1);
    EXPECT_EQ(run.term->row_text(3), "       !");
}

TEST(ConsolePosix, TerminalThatDoesNotAnswerGetsAbsoluteAddressing) {
    const PtyRun run = run_on_pty(
        [](ConsoleOps& c, const Child& child) {
            const Handles h = first_use(c);
            child.report("at " + cell_text(screen_info(c, h.out).cursor));
            put(c, h.out, "here", 2, 1);
            c.sleep(1);
        },
        {}, {.setup = [](Terminal& t) {
            t.answer_queries = false;
            t.feed("\x1b[10;10H");
        }});
    EXPECT_TRUE(run.reported("at 0,0")) << run.report;
    EXPECT_EQ(run.term->row_text(1), "  here");
}

TEST(ConsolePosix, ResizeIsSeenAtTheNextScreenQuery) {
    const PtyRun run = run_on_pty(
        [](ConsoleOps& c, const Child& child) {
            const Handles h = first_use(c);
            child.report("size " + size_text(screen_info(c, h.out).size));
            next_char(c, h.in);
            const ScreenBufferInfo info = screen_info(c, h.out);
            child.report("now " + size_text(info.size) + " window " +
                         cell_text({info.window.right, info.window.bottom}));
        },
        {when_reported("size 40x10", [](const Control& ctl) {
            ctl.resize(30, 8);
            ctl.send("r");
        })});
    EXPECT_TRUE(run.reported("now 30x8 window 29,7")) << run.report;
    // The screen is drawn again with the cursor where the console has it, so
    // the terminal is not asked again.
    EXPECT_EQ(run.term->cursor_queries(), 1);
}

// TERM unset, empty or "dumb": the terminal is a console for input only, and
// what is written reaches it as it is, the bell included.
TEST(ConsolePosix, ATerminalWithoutAbilitiesIsNoConsoleForOutput) {
    for (const char* term : {static_cast<const char*>(nullptr), "", "dumb"}) {
        SCOPED_TRACE(term == nullptr ? "TERM unset" : "TERM=" + std::string(term));
        const PtyRun run = run_on_pty(
            [](ConsoleOps& c, const Child& child) {
                const Handles h = first_use(c);
                ScreenBufferInfo info;
                uint32_t mode = 0;
                child.report(
                    std::string(c.get_screen_buffer_info(h.out, info) ? "screen" : "none") +
                    (c.get_console_mode(h.in, mode) ? " keys" : ""));
                uint32_t written = 0;
                c.write_file(h.out, "Volume? 2", 9, written);
                c.beep(bell_frequency, bell_duration_ms);
                c.sleep(1);
                c.write_file(h.out, "\r\n", 2, written);
            },
            {}, {.term = term});
        EXPECT_TRUE(run.reported("none keys")) << run.report;
        EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("Volume? 2\a\r\n"), std::string::npos) << run.output;
    }
}

TEST(ConsolePosix, BeepSendsABell) {
    const PtyRun run = run_on_pty(
        [](ConsoleOps& c, const Child&) {
            const Handles h = first_use(c);
            c.beep(bell_frequency, bell_duration_ms);
            (void)h;
        },
        {});
    EXPECT_EQ(run.term->bells(), 1);
}

struct SignalCase {
    const char* what;
    std::string keys;  // typed at the terminal, or empty
    int sig;           // sent with kill when no keys are typed
};

class EndingSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndingSignal, RestoresTheTerminalAndEndsByTheSignal) {
    const SignalCase& sc = GetParam();
    const PtyRun run = run_on_pty(
        [](ConsoleOps& c, const Child& child) {
            const Handles h = first_use(c);
            clear(c, h.out);
            CursorInfo ci{25, false};
            c.set_cursor_info(h.out, ci);
            c.sleep(1);
            child.report("raw");
            for (;;)
                next_char(c, h.in);
        },
        {when_reported("raw", [&](const Control& ctl) {
            if (sc.keys.empty()) {
                ctl.signal(sc.sig);
            } else {
                ctl.send(sc.keys);
            }
        })});
    ASSERT_TRUE(WIFSIGNALED(run.status)) << sc.what << " status " << run.status;
    EXPECT_EQ(WTERMSIG(run.status), sc.sig) << sc.what;
    ASSERT_TRUE(run.after_known);
    EXPECT_TRUE(same_settings(run.after, run.before)) << sc.what;
    EXPECT_TRUE(run.term->autowrap()) << sc.what;
    EXPECT_TRUE(run.term->cursor_visible()) << sc.what;
    EXPECT_FALSE(run.term->pastes_marked()) << sc.what;
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         ::testing::Values(SignalCase{"ctrl+c", "\x03", SIGINT},
                                           SignalCase{"ctrl+backslash", "\x1c", SIGQUIT},
                                           SignalCase{"SIGTERM", "", SIGTERM},
                                           SignalCase{"SIGHUP without a handler", "", SIGHUP}));

TEST(ConsolePosix, CrashRestoresTheTerminal) {
    const PtyRun run = run_on_pty(
        [](ConsoleOps& c, const Child& child) {
            const Handles h = first_use(c);
            clear(c, h.out);
            c.sleep(1);
            child.report("raw");
            child.wait_command();
            raise(SIGSEGV);
        },
        {when_reported("raw", [](const Control& ctl) { ctl.command("crash"); })});
    // A sanitizer's own handler may end the process instead of the default action.
    EXPECT_TRUE(WIFSIGNALED(run.status) || (WIFEXITED(run.status) && WEXITSTATUS(run.status) != 0));
    ASSERT_TRUE(run.after_known);
    EXPECT_TRUE(same_settings(run.after, run.before));
    EXPECT_TRUE(run.term->autowrap());
    EXPECT_FALSE(run.term->pastes_marked());
}

TEST(ConsolePosix, IgnoredSignalStaysIgnored) {
    const PtyRun run = run_on_pty(
        [](ConsoleOps& c, const Child& child) {
            ::signal(SIGINT, SIG_IGN);
            const Handles h = first_use(c);
            child.report("raw");
            child.report(std::string("key ") + static_cast<char>(next_char(c, h.in)));
        },
        {when_reported("raw", [](const Control& ctl) { ctl.send("\x03q"); })});
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
    EXPECT_TRUE(run.reported("key q")) << run.report;
}

// The console control handler reports on the test's pipe.
int handler_report_fd = -1;
std::thread::id main_thread;

bool close_handler(uint32_t event) {
    const std::string line = "close " + std::to_string(event) +
                             (std::this_thread::get_id() == main_thread ? " main" : " other") +
                             "\n";
    [[maybe_unused]] const ssize_t n = write(handler_report_fd, line.data(), line.size());
    return true;
}

void exit_step() {
    const char line[] = "exit steps ran\n";
    [[maybe_unused]] const ssize_t n = write(handler_report_fd, line, sizeof line - 1);
}

Scenario waiting_with_close_handler(bool ignore_hangups) {
    return [ignore_hangups](ConsoleOps& c, const Child& child) {
        if (ignore_hangups) ::signal(SIGHUP, SIG_IGN);
        handler_report_fd = child.report_fd;
        main_thread = std::this_thread::get_id();
        std::atexit(exit_step);
        const Handles h = first_use(c);
        clear(c, h.out);
        c.set_ctrl_handler(close_handler, true);
        child.report("waiting");
        for (;;)
            next_char(c, h.in);
    };
}

TEST(ConsolePosix, HangupRunsTheCloseHandlerOnItsOwnThreadThenExits) {
    const PtyRun run =
        run_on_pty(waiting_with_close_handler(false),
                   {when_reported("waiting", [](const Control& ctl) { ctl.signal(SIGHUP); })});
    // Ended by the hang-up itself once the exit steps have run, not as a
    // normal end.
    EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGHUP) << run.status;
    EXPECT_TRUE(run.reported("close 2 other")) << run.report;
    EXPECT_TRUE(run.reported("exit steps ran"));
    ASSERT_TRUE(run.after_known);
    EXPECT_TRUE(same_settings(run.after, run.before));
    EXPECT_TRUE(run.term->autowrap());
}

TEST(ConsolePosix, TerminalGoneRunsTheCloseHandlerInsteadOfSpinning) {
    // With hang-ups ignored only the failing read tells that the terminal is gone.
    const PtyRun run =
        run_on_pty(waiting_with_close_handler(true),
                   {when_reported("waiting", [](const Control& ctl) { ctl.hang_up(); })});
    // Hang-ups are ignored, so the status tells of one instead.
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 128 + SIGHUP) << run.status;
    EXPECT_TRUE(run.reported("close 2 other")) << run.report;
    EXPECT_TRUE(run.reported("exit steps ran"));
}

TEST(ConsolePosix, TerminalGoneWithoutAHandlerEnds) {
    const PtyRun run = run_on_pty(
        [](ConsoleOps& c, const Child& child) {
            ::signal(SIGHUP, SIG_IGN);
            const Handles h = first_use(c);
            child.report("waiting");
            for (;;)
                next_char(c, h.in);
        },
        {when_reported("waiting", [](const Control& ctl) { ctl.hang_up(); })});
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 128 + SIGHUP) << run.status;
}

TEST(ConsolePosix, StopRestoresAndContinuingInTheForegroundReentersRawMode) {
    termios raw{};
    termios stopped{};
    termios continued_in_background{};
    termios continued{};
    const PtyRun run = run_on_pty(
        [](ConsoleOps& c, const Child& child) {
            const Handles h = first_use(c);
            clear(c, h.out);
            c.sleep(1);
            child.report("raw");
            for (;;) {
                const uint8_t ch = next_char(c, h.in);
                child.report(std::string("key ") + static_cast<char>(ch));
                if (ch == 'q') break;
                if (ch == 'x') {
                    ScreenBufferInfo info;
                    c.get_screen_buffer_info(h.out, info);
                    put(c, h.out, "back", 0, 0);
                    c.sleep(1);
                    child.report("drawn");
                }
            }
        },
        {
            when_reported("raw",
                          [&](const Control& ctl) {
                              raw = ctl.settings();
                              ctl.send("\x1a");  // Ctrl+Z
                          }),
            when_reported("stopped",
                          [&](const Control& ctl) {
                              stopped = ctl.settings();
                              ctl.command("bg");
                              // Reading from the background stops the job again.
                              ctl.send("x\r");
                          }),
            {[](const PtyRun& r) { return r.reports("stopped") == 2; },
             [&](const Control& ctl) {
                 continued_in_background = ctl.settings();
                 ctl.command("fg");
             }},
            when_reported("drawn",
                          [&](const Control& ctl) {
                              continued = ctl.settings();
                              ctl.send("q");
                          }),
        },
        {.job_control = true});
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.report;
    EXPECT_EQ(raw.c_lflag & ICANON, 0u);
    EXPECT_TRUE(same_settings(stopped, run.before));
    EXPECT_TRUE(same_settings(continued_in_background, run.before));
    EXPECT_EQ(continued.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_TRUE(run.reported("key x"));
    // Autowrap went back on at the stop and off again after continuing; the
    // cursor is where the console has it, so it is not asked for again.
    EXPECT_EQ(run.count("\x1b[?7l"), 2u);
    EXPECT_EQ(run.count("\x1b[?2004h"), 2u);
    EXPECT_EQ(run.term->cursor_queries(), 1);
    ASSERT_TRUE(run.after_known);
    EXPECT_TRUE(same_settings(run.after, run.before));
    EXPECT_TRUE(run.term->autowrap());
    EXPECT_FALSE(run.term->pastes_marked());
}

// Continued after a stop, the console's whole screen is drawn again over what
// the shell wrote, scrolling the terminal meanwhile, and the cursor stands where
// the console has it: a half-typed answer shows, and typing goes on in it.
TEST(ConsolePosix, ContinuingDrawsTheWholeScreenAgainWithTheCursorWhereTheConsoleHasIt) {
    std::vector<std::string> before_stop;
    std::vector<std::string> after_fg;
    int cursor_x = -1;
    int cursor_y = -1;
    const PtyRun run = run_on_pty(
        [](ConsoleOps& c, const Child& child) {
            const Handles h = first_use(c);
            clear(c, h.out);
            put(c, h.out, "Banner", 0, 0);
            put(c, h.out, "Volume? 2", 0, 6);
            c.set_cursor_position(h.out, {9, 6});
            c.sleep(1);
            child.report("typed");
            for (;;) {
                const uint8_t ch = next_char(c, h.in);
                if (ch == 'q') break;
                ScreenBufferInfo info;
                c.get_screen_buffer_info(h.out, info);
                put(c, h.out, std::string(1, static_cast<char>(ch)), info.cursor.x, info.cursor.y);
                c.set_cursor_position(h.out,
                                      {static_cast<int16_t>(info.cursor.x + 1), info.cursor.y});
                c.sleep(1);
                child.report("drawn");
            }
        },
        {
            when_reported("typed",
                          [&](const Control& ctl) {
                              before_stop = ctl.run.term->rows_text();
                              ctl.send("\x1a");  // Ctrl+Z
                          }),
            when_reported("stopped",
                          [&](const Control& ctl) {
                              // The shell's lines, scrolling the screen by four rows.
                              ctl.run.term->feed(
                                  "\r\n[1]+  Stopped\r\n$ seq 9\r\n1\r\n2\r\n3\r\n"
                                  "4\r\n5\r\n6\r\n7\r\n$ fg\r\nprogram\r\n");
                              ctl.command("fg");
                          }),
            {[](const PtyRun& r) {
                 return r.term->row_text(6) == "Volume? 2" && r.term->cursor_x() == 9 &&
                        r.term->cursor_y() == 6;
             },
             [&](const Control& ctl) {
                 after_fg = ctl.run.term->rows_text();
                 ctl.send("3");
             }},
            when_reported("drawn",
                          [&](const Control& ctl) {
                              cursor_x = ctl.run.term->cursor_x();
                              cursor_y = ctl.run.term->cursor_y();
                              ctl.send("q");
                          }),
        },
        {.job_control = true});
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.report;
    ASSERT_FALSE(before_stop.empty());
    EXPECT_EQ(after_fg, before_stop);
    EXPECT_EQ(run.term->row_text(6), "Volume? 23");
    EXPECT_EQ(cursor_x, 10);
    EXPECT_EQ(cursor_y, 6);
    EXPECT_EQ(run.term->cursor_queries(), 1);
}

// Whether `path` exists within ten seconds.
bool appears(const std::string& path) {
    for (int k = 0; k < 500; ++k) {
        if (access(path.c_str(), F_OK) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(ConsolePosix, CommandRunsDetachedWithoutAShellAndWithoutTheScreen) {
    char folder[] = "/tmp/qlx102-command-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    const PtyRun run = run_on_pty(
        [&dir](ConsoleOps& c, const Child& child) {
            const Handles h = first_use(c);
            clear(c, h.out);
            c.sleep(1);
            child.report("help " + c.help_command("http://example.org/a"));
            child.report("empty " + std::to_string(c.run_command("")));
            child.report("missing " + std::to_string(c.run_command("no-such-command-qz7 x")));
            // Quotes and semicolons are no shell syntax here: echo prints them,
            // and touch takes them as parts of the names it is given.
            child.report("echo " + std::to_string(c.run_command("echo 'leak';touch")));
            child.report("touch " + std::to_string(c.run_command("touch " + dir + "/a;touch " +
                                                                 dir + "/'b'")));
            // A command writing to its standard output and error, then leaving a
            // file: once the file is there, whatever it wrote has gone somewhere.
            child.report("writes " + std::to_string(c.run_command(
                                         "sh -c echo${IFS}leak;echo${IFS}leak>&2;touch${IFS}" +
                                         dir + "/written")));
            int status = 0;
            child.report(waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD ? "no children"
                                                                              : "child left");
            termios t{};
            tcgetattr(STDIN_FILENO, &t);
            child.report((t.c_lflag & ICANON) == 0 ? "raw again" : "cooked");
            ScreenBufferInfo info;
            c.get_screen_buffer_info(h.out, info);
            const bool finished = appears(dir + "/'b'") && appears(dir + "/written");
            child.report(finished ? "commands finished" : "commands not finished");
        },
        {});
    const auto made = [&](const std::string& name) {
        return access((dir + "/" + name).c_str(), F_OK) == 0;
    };
    const bool shell_free = made("a;touch") && made("'b'") && !made("a") && !made("b");
    std::filesystem::remove_all(dir);
#if defined(__APPLE__)
    EXPECT_TRUE(run.reported("help open http://example.org/a")) << run.report;
#else
    EXPECT_TRUE(run.reported("help xdg-open http://example.org/a")) << run.report;
#endif
    EXPECT_TRUE(run.reported("empty -1"));
    EXPECT_TRUE(run.reported("missing 127"));
    EXPECT_TRUE(run.reported("echo 0"));
    EXPECT_TRUE(run.reported("touch 0"));
    EXPECT_TRUE(run.reported("writes 0"));
    EXPECT_TRUE(run.reported("no children"));
    EXPECT_TRUE(run.reported("raw again"));
    ASSERT_TRUE(run.reported("commands finished")) << run.report;
    EXPECT_TRUE(shell_free);
    EXPECT_EQ(run.output.find("leak"), std::string::npos);
    EXPECT_EQ(run.term->cursor_queries(), 2);
}

}  // namespace
}  // namespace textio
