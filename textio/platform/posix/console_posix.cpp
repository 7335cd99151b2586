// The console operations on a VT terminal (xterm, VTE, tmux, screen, rxvt, the
// Linux console, macOS Terminal): the VT console's link to a terminal's
// descriptors, with what only a terminal has: raw mode, the signals, the
// cursor query, reads that leave a paste in the terminal, and the help
// opener.
//
// The screen buffer is the terminal's screen and the window is the whole of it.
// Output collects in the renderer's buffer and goes out in one write before the
// process waits for input, beeps, runs a command or ends. The terminal is asked
// where its cursor is only when that cannot be known (first use, after a child
// process); after a stop or a resize the whole screen is drawn again and the
// cursor put where the console has it. Every system call on the descriptors
// goes through the table the console is built with (posix_calls.h).
//
// Map of this file: the class, then attach and size, signals, the cursor
// query, input, the help opener and the page, and output.

#include <langinfo.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console_posix.h"
#include "posix_io.h"
#include "posix_terminal.h"
#include "program_file.h"
#include "spawn_detached.h"
#include "vt_console.h"

namespace textio {
namespace {

using Clock = std::chrono::steady_clock;

// A lone Esc is the Esc key once no byte has followed it for this long.
constexpr auto escape_timeout = std::chrono::milliseconds(40);
// How long a terminal may take to answer where its cursor is.
constexpr auto cursor_report_timeout = std::chrono::milliseconds(1000);
constexpr int max_columns = 2000;
constexpr int max_rows = 1000;

#ifdef __APPLE__
constexpr const char* page_opener = "open";
#else
constexpr const char* page_opener = "xdg-open";
#endif

// A terminal that declares no abilities (TERM unset, empty or "dumb", as in an
// editor's shell buffer) shows bytes as they come: it is no console for output.
bool declares_abilities() {
    const char* term = std::getenv("TERM");
    return term != nullptr && *term != 0 && std::string_view(term) != "dumb";
}

bool utf8_codeset() {
    std::string codeset = nl_langinfo(CODESET);
    std::transform(codeset.begin(), codeset.end(), codeset.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return codeset == "utf-8" || codeset == "utf8";
}

int descriptor_of(void* context) {
    return static_cast<int>(reinterpret_cast<intptr_t>(context));
}

class PosixConsole final : public VtConsole {
  public:
    PosixConsole(int input_fd, int output_fd, PosixCalls calls)
        : VtConsole(max_columns, max_rows),
          in_fd_(input_fd),
          out_fd_(output_fd),
          calls_(std::move(calls)) {}

    ~PosixConsole() override {
        finish();
        if (attached_) posix_terminal::set_exit_hook(nullptr, nullptr);
    }

    PlainWrite plain_write(ConsoleHandle h) override {
        if (h != output_handle) return {};
        attach();
        // The descriptor travels in the context: no object is reached on the
        // way, and the first call is write() itself, jumped to. Redirected
        // output is no terminal: the direct call, not the console's table.
        return {[](void* context, const char* bytes, std::size_t count) -> std::ptrdiff_t {
                    return ::write(descriptor_of(context), bytes, count);
                },
                [](void* context, const char* bytes, std::size_t count, std::ptrdiff_t taken) {
                    if (taken < 0 && errno != EINTR && errno != EAGAIN) return false;
                    const std::size_t done = taken > 0 ? static_cast<std::size_t>(taken) : 0;
                    return write_fully(descriptor_of(context), bytes + done, count - done) ==
                           count - done;
                },
                reinterpret_cast<void*>(static_cast<intptr_t>(out_fd_))};
    }

    void beep(uint32_t, uint32_t) override {
        attach();
        flush("\a");
        if (plain_terminal_) write_all("\a", 1);
    }

    std::string help_command(std::string_view address) override {
        return page_opener + std::string(" ") + std::string(address);
    }
    int run_command(std::string_view command) override {
        return run_detached(split_on_blanks(command));
    }
    ProgramFile program_file() override { return find_program_file(); }
    // The page's address is one argument of the opener, whatever its bytes.
    int open_page(std::string_view path) override {
        return run_detached({page_opener, file_url(path, PathStyle::posix)});
    }

    bool is_regular_file(std::string_view path) override { return regular_file_exists(path); }

  private:
    // The link.
    void attach() override;
    void send(std::string_view bytes) override;
    void pump_input() override;
    void wait_for_input(int timeout_ms) override;
    std::size_t write_plain(const char* bytes, std::size_t count) override {
        return write_all(bytes, count);
    }
    void before_screen_query() override {
        service_signals();
        if (!cursor_known_) locate_cursor();
    }
    void before_input() override {
        service_signals();
        start_raw();
    }
    void keys_wanted() override { start_raw(); }
    void ctrl_handlers_changed() override {
        posix_terminal::set_close_handler_installed(!handlers_.empty());
    }
    bool line_feed_keeps_column() const override {
        return same_terminal_ && posix_terminal::raw_active();
    }

    // What only a terminal has.
    void start_raw();
    void apply_size(bool redraw = false);
    void service_signals();
    void locate_cursor();
    [[noreturn]] void close_console();
    bool read_piece(uint8_t* buffer, std::size_t size);
    // Held bytes wait for the Esc timeout, counted from the last read that
    // left nothing behind: bytes still in the terminal (a paste held back)
    // may complete them.
    bool input_quiet(Clock::time_point now) const {
        return decoder_.holding() && input_drained_ && now - last_input_ >= escape_timeout;
    }
    int run_detached(const std::vector<std::string>& words);
    std::size_t write_all(const char* bytes, std::size_t count);
    void finish();
    static void finish_at_exit(void* self) { static_cast<PosixConsole*>(self)->finish(); }

    const int in_fd_;
    const int out_fd_;
    const PosixCalls calls_;
    bool attached_ = false;
    bool plain_terminal_ = false;  // a terminal that takes text only
    bool same_terminal_ = false;   // cursor queries go out and their answers come in
    bool raw_started_ = false;

    bool resize_pending_ = false;
    bool redraw_in_foreground_ = false;  // continued after a stop, not yet redrawn

    bool check_cursor_ = false;  // after a child: a moved cursor means it drew on the screen
    bool cursor_reports_unanswered_ = false;
    bool locating_ = false;

    bool output_dead_ = false;
    bool finished_ = false;

    Clock::time_point last_input_{};
    bool input_drained_ = true;   // the last read took all the terminal had
    bool input_stalled_ = false;  // reading from the background fails
};

void PosixConsole::attach() {
    if (attached_) return;
    attached_ = true;
    input_tty_ = calls_.isatty(in_fd_) == 1;
    const bool output_terminal = calls_.isatty(out_fd_) == 1;
    output_tty_ = output_terminal && declares_abilities();
    plain_terminal_ = output_terminal && !output_tty_;
    if (input_tty_ && output_tty_) {
        struct stat a {};
        struct stat b {};
        same_terminal_ =
            fstat(in_fd_, &a) == 0 && fstat(out_fd_, &b) == 0 && a.st_rdev == b.st_rdev;
    }
    // The program has set the character-type locale from the environment by now.
    const bool utf8 = utf8_codeset();
    decoder_.set_utf8(utf8);
    screen_.set_utf8(utf8);
    // Pastes are marked only where they come back as this console's keys.
    screen_.set_paste_marks(same_terminal_);
    if (!input_tty_ && !output_tty_) return;
    posix_terminal::attach(input_tty_ ? in_fd_ : -1, output_tty_ ? out_fd_ : -1);
    posix_terminal::set_exit_hook(&PosixConsole::finish_at_exit, this);
    apply_size();
}

void PosixConsole::start_raw() {
    if (raw_started_ || !input_tty_) return;
    raw_started_ = true;
    posix_terminal::enter_raw();
}

void PosixConsole::apply_size(bool redraw) {
    resize_pending_ = false;
    winsize ws{};
    const bool known = retry_on_eintr([&] { return calls_.window_size(out_fd_, &ws); }) == 0;
    const Coord size = known ? fitted_size(ws.ws_col, ws.ws_row) : fitted_size(0, 0);
    if (redraw) {
        redraw_at(size);
    } else {
        size_screen(size);
        cursor_known_ = false;
    }
}

void PosixConsole::service_signals() {
    const posix_terminal::Events e = posix_terminal::take_events();
    if (e.resized) resize_pending_ = true;
    if (e.continued) redraw_in_foreground_ = true;
    if (redraw_in_foreground_ && (!input_tty_ || posix_terminal::in_foreground())) {
        // The stop sent the restore sequence, and the shell has written on the
        // screen and perhaps scrolled it: the console's whole screen is drawn
        // again, as after a resize, and the cursor goes back where the console
        // has it. In the background the shell keeps its screen until fg.
        redraw_in_foreground_ = false;
        screen_.terminal_reset();
        posix_terminal::set_modes_sent(false);
        resize_pending_ = true;
    }
    if (resize_pending_ && output_tty_) apply_size(true);
    if (e.hangup) close_console();
}

void PosixConsole::locate_cursor() {
    const Coord before = cursor_;
    const bool check = check_cursor_;
    check_cursor_ = false;
    if (same_terminal_ && !cursor_reports_unanswered_ && posix_terminal::raw_active()) {
        flush("\x1b[6n");
        decoder_.expect_cursor_report();
        locating_ = true;
        const Clock::time_point deadline = Clock::now() + cursor_report_timeout;
        for (;;) {
            pump_input();
            if (const std::optional<Coord> at = decoder_.take_cursor_report()) {
                locating_ = false;
                cursor_ = clamped(*at);
                if (check && !(cursor_ == before)) screen_.forget();
                screen_.set_terminal_cursor(cursor_);
                cursor_known_ = true;
                return;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // An answer behind a paste comes only once the keys before it are
            // taken; it is then read and dropped.
            if (left.count() <= 0 || decoder_.records().size() >= pending_records_limit) break;
            wait_for_input(static_cast<int>(left.count()));
            const posix_terminal::Events e = posix_terminal::take_events();
            if (e.resized) resize_pending_ = true;
            if (e.hangup) close_console();
        }
        locating_ = false;
        cursor_reports_unanswered_ = true;
    }
    // Unknown: keep the last cell and put the terminal's cursor there.
    cursor_ = clamped(before);
    if (check) screen_.forget();
    screen_.forget_terminal_cursor();
    cursor_known_ = true;
}

void PosixConsole::close_console() {
    if (!handlers_.empty()) {
        // As the console does: the handlers answer, and then the process ends,
        // as hung up.
        run_ctrl_handlers(handlers_.handlers(), ctrl_close_event);
        posix_terminal::exit_as_hung_up();
    }
    finish();
    posix_terminal::end_as_hung_up();
}

void PosixConsole::pump_input() {
    if (!input_tty_) return;
    // A paste stays in the terminal, whose full buffer holds the sender back,
    // while a few hundred events wait here: small reads, none past the limit.
    uint8_t buffer[pending_read_bytes];
    for (int round = 0; round < 64 && decoder_.records().size() < pending_records_limit; ++round) {
        if (!read_piece(buffer, sizeof buffer)) break;
    }
    if (input_quiet(Clock::now())) decoder_.input_idle();
    if (!locating_) {
        while (decoder_.take_cursor_report()) {
        }
        if (decoder_.cursor_reports_due() == 0) cursor_reports_unanswered_ = false;
    }
}

// One read of what the terminal holds into the decoder; false when there is
// no more to read now. A terminal gone away ends the run.
bool PosixConsole::read_piece(uint8_t* buffer, std::size_t size) {
    pollfd p{in_fd_, POLLIN, 0};
    const int ready = retry_on_eintr([&] { return calls_.poll(&p, 1, 0); });
    if (ready <= 0) {
        input_drained_ = true;
        return false;
    }
    if (p.revents & POLLNVAL) close_console();
    const ssize_t n = calls_.read(in_fd_, buffer, size);
    if (n > 0) {
        input_stalled_ = false;
        const Clock::time_point now = Clock::now();
        // Bytes held from before a quiet spell do not join these.
        if (input_quiet(now)) decoder_.input_idle();
        decoder_.feed(buffer, static_cast<size_t>(n));
        last_input_ = now;
        input_drained_ = static_cast<size_t>(n) < size;
        return !input_drained_;
    }
    if (n < 0 && errno == EAGAIN) input_drained_ = true;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    if (n < 0 && errno == EIO && !posix_terminal::in_foreground() &&
        calls_.tcgetpgrp(in_fd_) >= 0) {
        input_stalled_ = true;  // a background read with SIGTTIN ignored
        return false;
    }
    // End of file or a read error: the terminal has gone away.
    close_console();
}

void PosixConsole::wait_for_input(int timeout_ms) {
    if (decoder_.holding()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            last_input_ + escape_timeout - Clock::now());
        const int until_idle = static_cast<int>(std::max<int64_t>(left.count(), 0));
        timeout_ms = timeout_ms < 0 ? until_idle : std::min(timeout_ms, until_idle);
    }
    pollfd fds[2];
    nfds_t n = 0;
    if (input_tty_ && !input_stalled_) fds[n++] = {in_fd_, POLLIN, 0};
    const nfds_t wake = n;
    if (posix_terminal::wake_fd() >= 0) fds[n++] = {posix_terminal::wake_fd(), POLLIN, 0};
    if (input_stalled_) timeout_ms = timeout_ms < 0 ? 100 : std::min(timeout_ms, 100);
    if (calls_.poll(fds, n, timeout_ms) > 0 && wake < n && (fds[wake].revents & POLLIN)) {
        posix_terminal::wake_seen();
    }
}

// The words are the opener's arguments as they stand: no shell sees them. The
// terminal stays raw while the opener is waited for: it has no terminal, and
// keys typed meanwhile wait unechoed for the next question.
int PosixConsole::run_detached(const std::vector<std::string>& words) {
    attach();
    if (words.empty()) return -1;
    flush();
    const int result = spawn_detached(words);
    cursor_known_ = false;
    check_cursor_ = true;
    return result;
}

// ---- Output ----------------------------------------------------------------

void PosixConsole::send(std::string_view bytes) {
    // Before the bytes go: a signal from now on must undo the modes they set.
    if (screen_.modes_sent()) posix_terminal::set_modes_sent(true);
    if (!output_dead_ && write_all(bytes.data(), bytes.size()) < bytes.size()) {
        output_dead_ = true;  // the terminal is gone; input will tell
    }
}

std::size_t PosixConsole::write_all(const char* bytes, std::size_t count) {
    return write_fully_with(calls_.write, calls_.poll, out_fd_, bytes, count);
}

void PosixConsole::finish() {
    if (finished_ || !attached_) return;
    finished_ = true;
    if (output_tty_) {
        finish_screen();
        posix_terminal::set_modes_sent(false);
    }
    posix_terminal::leave_raw();
}

}  // namespace

std::unique_ptr<ConsoleOps> make_posix_console(int input_fd, int output_fd, PosixCalls calls) {
    return std::make_unique<PosixConsole>(input_fd, output_fd, std::move(calls));
}

std::unique_ptr<ConsoleOps> make_platform_console() {
    posix_terminal::ignore_write_signals();
    return make_posix_console(STDIN_FILENO, STDOUT_FILENO, PosixCalls{});
}

}  // namespace textio
