// The POSIX terminal console on a terminal that is no terminal: its system
// calls are answered by a script, which makes any of them fail on demand
// (EINTR, EAGAIN, EIO after a hang-up, a short write, a window of 0 x 0).
// What the console shows and the keys it gives are held against a run where
// nothing fails. The pseudo-terminal tests (console_posix_test.cpp) test the
// real thing.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "console_posix.h"
#include "vt_screen_model.h"

namespace textio {
namespace {

constexpr int in_fd = 900;  // descriptors that no real file has here
constexpr int out_fd = 901;

enum class Call { read, write, poll, window_size };

// The kernel side of the scripted terminal.
struct ScriptedTerminal {
    std::string typed;   // keys the terminal holds, not yet read
    std::string output;  // everything the console has written
    int columns = 100;
    int rows = 30;
    bool window_known = true;                  // false: the size query fails (ENOTTY)
    bool hung_up = false;                      // reads fail with EIO, as after a hang-up
    std::size_t most_per_write = 1 << 20;      // a short write takes no more
    std::map<Call, std::deque<int>> failures;  // errno for the next calls of a kind
    std::string echo_on_write;                 // written to standard error when a write holds it

    // The errno the next call of this kind fails with, if one is due.
    std::optional<int> failure(Call call) {
        std::deque<int>& due = failures[call];
        if (due.empty()) return std::nullopt;
        const int e = due.front();
        due.pop_front();
        return e;
    }
};

int fail_with(int e) {
    errno = e;
    return -1;
}

PosixCalls scripted_calls(ScriptedTerminal& t) {
    PosixCalls c;
    c.read = [&t](int fd, void* buffer, std::size_t count) -> ssize_t {
        if (fd != in_fd) return fail_with(EBADF);
        if (const auto e = t.failure(Call::read)) return fail_with(*e);
        if (t.hung_up) return fail_with(EIO);
        if (t.typed.empty()) return fail_with(EAGAIN);
        const std::size_t n = std::min(count, t.typed.size());
        t.typed.copy(static_cast<char*>(buffer), n);
        t.typed.erase(0, n);
        return static_cast<ssize_t>(n);
    };
    c.write = [&t](int fd, const void* bytes, std::size_t count) -> ssize_t {
        if (fd != out_fd) return fail_with(EBADF);
        if (const auto e = t.failure(Call::write)) return fail_with(*e);
        const std::size_t n = std::min(count, t.most_per_write);
        const std::string piece(static_cast<const char*>(bytes), n);
        t.output += piece;
        if (!t.echo_on_write.empty() && piece.find(t.echo_on_write) != std::string::npos) {
            const std::string note = "wrote the restore\n";
            [[maybe_unused]] const ssize_t w = ::write(STDERR_FILENO, note.data(), note.size());
        }
        return static_cast<ssize_t>(n);
    };
    c.poll = [&t](pollfd* fds, nfds_t count, int) -> int {
        if (const auto e = t.failure(Call::poll)) return fail_with(*e);
        int ready = 0;
        for (nfds_t k = 0; k < count; ++k) {
            fds[k].revents = 0;
            if (fds[k].fd == in_fd) {
                if (!t.typed.empty()) fds[k].revents |= POLLIN;
                if (t.hung_up) fds[k].revents |= POLLIN | POLLHUP;
            } else if (fds[k].fd == out_fd) {
                fds[k].revents = static_cast<short>(fds[k].events & POLLOUT);
            }
            if (fds[k].revents != 0) ++ready;
        }
        return ready;  // never waits: a wait for nothing is over at once
    };
    c.window_size = [&t](int fd, winsize* size) -> int {
        if (fd != out_fd) return fail_with(EBADF);
        if (const auto e = t.failure(Call::window_size)) return fail_with(*e);
        if (!t.window_known) return fail_with(ENOTTY);
        *size = {};
        size->ws_col = static_cast<unsigned short>(t.columns);
        size->ws_row = static_cast<unsigned short>(t.rows);
        return 0;
    };
    c.isatty = [](int fd) { return fd == in_fd || fd == out_fd ? 1 : 0; };
    c.tcgetpgrp = [&t](int) -> pid_t { return t.hung_up ? fail_with(EIO) : getpgrp(); };
    return c;
}

struct Outcome {
    Coord size;
    std::string keys;    // the characters of the key presses taken
    std::string output;  // what reached the terminal
    // What the terminal shows once the console has ended.
    std::vector<std::string> rows;
    Coord cursor;
    bool autowrap = false;
    bool cursor_visible = false;
};

// Whether two runs left the same on the terminal's screen; the bytes may
// differ in when they went out.
void expect_same_screen(const Outcome& o, const Outcome& expected) {
    EXPECT_EQ(o.size, expected.size);
    EXPECT_EQ(o.keys, expected.keys);
    EXPECT_EQ(o.rows, expected.rows);
    EXPECT_EQ(o.cursor, expected.cursor);
    EXPECT_EQ(o.autowrap, expected.autowrap);
    EXPECT_EQ(o.cursor_visible, expected.cursor_visible);
}

// Takes the next key press's character as the key source does: a peek, a
// sleep while nothing is pending, a read of what the peek showed. Gives up
// after 200 polls, so a console that never delivers cannot hang the test.
std::optional<uint8_t> next_char(ConsoleOps& c, ConsoleHandle in) {
    for (int polls = 0; polls < 200; ++polls) {
        InputRecord r;
        uint32_t n = 0;
        if (!c.peek_input(in, &r, 1, n)) return std::nullopt;
        if (n == 0) {
            c.sleep(25);
            continue;
        }
        if (!c.read_input(in, &r, 1, n) || n != 1) return std::nullopt;
        if (r.key.key_down) return r.key.ch;
    }
    return std::nullopt;
}

// The first use as the text services make it, a prompt, four keys taken,
// their echo, and the end of the console.
Outcome run_session(ScriptedTerminal& t) {
    Outcome o;
    std::unique_ptr<ConsoleOps> c = make_posix_console(in_fd, out_fd, scripted_calls(t));
    const ConsoleHandle in = c->get_std_handle(StdHandleId::input);
    const ConsoleHandle out = c->get_std_handle(StdHandleId::output);
    uint32_t mode = 0;
    if (c->get_console_mode(in, mode)) c->set_console_mode(in, mode | enable_processed_input);
    ScreenBufferInfo info;
    EXPECT_TRUE(c->get_screen_buffer_info(out, info));
    o.size = info.size;
    const std::string prompt = "Volume? ";
    std::vector<CharCell> cells;
    for (char ch : prompt)
        cells.push_back({static_cast<uint8_t>(ch), 7});
    c->write_output_row(out, cells.data(), static_cast<int16_t>(cells.size()), {0, 0});
    c->set_cursor_position(out, {static_cast<int16_t>(prompt.size()), 0});
    t.typed += "2.5\r";
    for (int k = 0; k < 4; ++k) {
        const std::optional<uint8_t> ch = next_char(*c, in);
        if (!ch) break;
        o.keys += static_cast<char>(*ch);
        const CharCell echo{*ch, 7};
        if (*ch != '\r') {
            c->write_output_row(out, &echo, 1, {static_cast<int16_t>(prompt.size() + k), 0});
        }
    }
    c.reset();
    o.output = t.output;
    testing_support::VtScreenModel screen(o.size.x, o.size.y);
    screen.feed(o.output);
    o.rows = screen.rows_text();
    o.cursor = {static_cast<int16_t>(screen.cursor_x()), static_cast<int16_t>(screen.cursor_y())};
    o.autowrap = screen.autowrap();
    o.cursor_visible = screen.cursor_visible();
    return o;
}

class ScriptedCalls : public testing::Test {
  protected:
    void SetUp() override {
        // A terminal with abilities, as the console asks the environment.
        setenv("TERM", "xterm", 1);
        ScriptedTerminal plain;
        expected_ = run_session(plain);
    }
    Outcome expected_;
};

TEST_F(ScriptedCalls, ARunWithNothingFailingShowsThePromptAndTakesTheKeys) {
    EXPECT_EQ(expected_.size, (Coord{100, 30}));
    EXPECT_EQ(expected_.keys, "2.5\r");
    EXPECT_EQ(expected_.rows[0], "Volume? 2.5");
    EXPECT_EQ(expected_.cursor, (Coord{8, 0}));
    EXPECT_TRUE(expected_.autowrap);
    EXPECT_TRUE(expected_.cursor_visible);
}

// A signal interrupts each call in turn, once and then three times running:
// the run is the same as one with no signal.
TEST_F(ScriptedCalls, AnInterruptedCallIsMadeAgain) {
    for (const Call call : {Call::read, Call::write, Call::poll, Call::window_size}) {
        for (const int times : {1, 3}) {
            SCOPED_TRACE("call " + std::to_string(static_cast<int>(call)) + ", " +
                         std::to_string(times) + " times");
            ScriptedTerminal t;
            t.failures[call].assign(static_cast<std::size_t>(times), EINTR);
            expect_same_screen(run_session(t), expected_);
        }
    }
}

TEST_F(ScriptedCalls, ANonBlockingTerminalThatIsNotReadyIsWaitedFor) {
    for (const Call call : {Call::read, Call::write}) {
        SCOPED_TRACE("call " + std::to_string(static_cast<int>(call)));
        ScriptedTerminal t;
        t.failures[call] = {EAGAIN, EAGAIN};
        expect_same_screen(run_session(t), expected_);
    }
}

// The bytes too are the same: only when they go out could differ.
TEST_F(ScriptedCalls, AShortWriteIsFollowedByTheRest) {
    for (const std::size_t most : {std::size_t{1}, std::size_t{3}, std::size_t{7}}) {
        ScriptedTerminal t;
        t.most_per_write = most;
        EXPECT_EQ(run_session(t).output, expected_.output) << most << " bytes a write";
    }
}

// A terminal that reports no size (0 x 0, as a serial line may) or none at
// all is drawn at 80 x 25.
TEST_F(ScriptedCalls, AWindowOfNoSizeIsDrawnAt80By25) {
    ScriptedTerminal zero;
    zero.columns = 0;
    zero.rows = 0;
    EXPECT_EQ(run_session(zero).size, (Coord{80, 25}));
    ScriptedTerminal unknown;
    unknown.window_known = false;
    EXPECT_EQ(run_session(unknown).size, (Coord{80, 25}));
    ScriptedTerminal huge;
    huge.columns = 5000;
    huge.rows = 5000;
    EXPECT_EQ(run_session(huge).size, (Coord{2000, 1000}));
}

bool close_handler(uint32_t event) {
    if (event != ctrl_close_event) return false;
    const char note[] = "handler ran\n";
    [[maybe_unused]] const ssize_t w = ::write(STDERR_FILENO, note, sizeof note - 1);
    return true;
}

// The terminal hangs up while the console waits for a key: reads fail with
// EIO. The run ends at once, as a hang-up ends it, having written what undoes
// its modes; an alarm ends a run that spins instead, which the test tells
// apart by the signal.
void wait_through_a_hang_up(bool with_handler) {
    alarm(5);
    ScriptedTerminal t;
    t.echo_on_write = "\x1b[?25h";
    std::unique_ptr<ConsoleOps> c = make_posix_console(in_fd, out_fd, scripted_calls(t));
    const ConsoleHandle in = c->get_std_handle(StdHandleId::input);
    const ConsoleHandle out = c->get_std_handle(StdHandleId::output);
    uint32_t mode = 0;
    c->get_console_mode(in, mode);
    c->set_console_mode(in, mode | enable_processed_input);
    if (with_handler) c->set_ctrl_handler(close_handler, true);
    const CharCell cell{'?', 7};
    c->write_output_row(out, &cell, 1, {0, 0});
    c->set_cursor_info(out, {25, false});
    c->sleep(0);  // the cell goes out, the cursor hidden
    t.hung_up = true;
    next_char(*c, in);
    std::_Exit(3);  // not reached: the hang-up ends the run
}

TEST(ScriptedHangUp, EndsTheRunAsAHangUpDoesAfterRestoringTheTerminal) {
    setenv("TERM", "xterm", 1);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(wait_through_a_hang_up(false), testing::KilledBySignal(SIGHUP),
                "wrote the restore");
}

TEST(ScriptedHangUp, WithACloseHandlerRunsItAndEnds) {
    setenv("TERM", "xterm", 1);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(wait_through_a_hang_up(true), testing::KilledBySignal(SIGHUP), "handler ran");
}

}  // namespace
}  // namespace textio
