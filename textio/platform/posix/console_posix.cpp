// The console operations on a VT terminal (xterm, VTE, tmux, screen, rxvt, the
// Linux console, macOS Terminal): the adapter that wires the renderer
// (VtScreen), the key decoder, the terminal settings and the signals to
// ConsoleOps.
//
// The screen buffer is the terminal's screen and the window is the whole of it.
// Output collects in the renderer's buffer and goes out in one write before the
// process waits for input, beeps, runs a command or ends. The terminal is asked
// where its cursor is only when that cannot be known (first use, after a child
// process); after a stop or a resize the whole screen is drawn again and the
// cursor put where the console has it.
//
// Map of this file: the ConsoleOps calls, then attach and size, signals, the
// cursor query, input, the help opener and the page, and output.

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console_ops.h"
#include "console_rules.h"
#include "posix_io.h"
#include "posix_terminal.h"
#include "program_file.h"
#include "spawn_detached.h"
#include "us_keyboard.h"
#include "vt_key_decoder.h"
#include "vt_screen.h"

namespace textio {
namespace {

using Clock = std::chrono::steady_clock;

constexpr ConsoleHandle input_handle = 1;
constexpr ConsoleHandle output_handle = 2;

// A lone Esc is the Esc key once no byte has followed it for this long.
constexpr auto escape_timeout = std::chrono::milliseconds(40);
// How long a terminal may take to answer where its cursor is.
constexpr auto cursor_report_timeout = std::chrono::milliseconds(1000);
constexpr size_t output_flush_threshold = 1 << 16;
// Input is read in pieces of this size while fewer events than the limit wait
// in the decoder; a piece gives at most two events a byte.
constexpr size_t pending_read_bytes = 128;
constexpr size_t pending_records_limit = 256;
constexpr int max_columns = 2000;
constexpr int max_rows = 1000;
constexpr uint16_t plain_attr = VtScreen::plain_attr;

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

class PosixConsole final : public ConsoleOps {
  public:
    PosixConsole(int input_fd, int output_fd) : in_fd_(input_fd), out_fd_(output_fd) {}
    PosixConsole(const PosixConsole&) = delete;
    PosixConsole& operator=(const PosixConsole&) = delete;

    ~PosixConsole() override {
        finish();
        if (attached_) posix_terminal::set_exit_hook(nullptr, nullptr);
    }

    ConsoleHandle get_std_handle(StdHandleId which) override {
        attach();
        return which == StdHandleId::input ? input_handle : output_handle;
    }

    bool get_console_mode(ConsoleHandle h, uint32_t& mode) override {
        attach();
        if (h == input_handle && input_tty_) {
            mode = input_mode_;
            return true;
        }
        if (h == output_handle && output_tty_) {
            mode = 0x0003;  // processed output, wrap at the end of a row
            return true;
        }
        return false;
    }

    bool set_console_mode(ConsoleHandle h, uint32_t mode) override {
        attach();
        if (h == input_handle && input_tty_) {
            input_mode_ = mode;
            start_raw();
            return true;
        }
        return h == output_handle && output_tty_;
    }

    bool get_screen_buffer_info(ConsoleHandle h, ScreenBufferInfo& info) override {
        if (!is_output(h)) return false;
        service_signals();
        if (!cursor_known_) locate_cursor();
        info.size = {static_cast<int16_t>(screen_.width()), static_cast<int16_t>(screen_.height())};
        info.cursor = cursor_;
        info.attr = plain_attr;
        info.window = whole_screen();
        info.max_window_size = info.size;
        return true;
    }

    bool write_output_row(ConsoleHandle h, const CharCell* cells, int16_t count,
                          Coord at) override {
        if (!is_output(h) || !screen_.inside(at) || count < 0) return false;
        screen_.write_row(cells, count, at);
        return true;
    }

    bool scroll_buffer(ConsoleHandle h, SmallRect source, Coord dest, CharCell fill) override {
        if (!is_output(h)) return false;
        const bool keeps_column = same_terminal_ && posix_terminal::raw_active();
        if (!screen_.scroll(source, dest, fill, keeps_column)) return false;
        if (screen_.bytes().size() >= output_flush_threshold) write_out();
        return true;
    }

    bool fill_attribute(ConsoleHandle h, uint16_t attr, uint32_t count, Coord at,
                        uint32_t& written) override {
        written = 0;
        if (!is_output(h) || !screen_.inside(at)) return false;
        written = screen_.fill_attribute(attr, count, at);
        return true;
    }

    bool fill_character(ConsoleHandle h, uint8_t ch, uint32_t count, Coord at,
                        uint32_t& written) override {
        written = 0;
        if (!is_output(h) || !screen_.inside(at)) return false;
        written = screen_.fill_character(ch, count, at);
        return true;
    }

    bool set_cursor_position(ConsoleHandle h, Coord at) override {
        if (!is_output(h) || !screen_.inside(at)) return false;
        cursor_ = at;
        cursor_known_ = true;
        return true;
    }

    bool set_window_info(ConsoleHandle h, SmallRect window) override {
        // The window is the whole screen and cannot move.
        return is_output(h) && window == whole_screen();
    }

    bool get_cursor_info(ConsoleHandle h, CursorInfo& info) override {
        if (!is_output(h)) return false;
        info = {cursor_size_, want_visible_};
        return true;
    }

    bool set_cursor_info(ConsoleHandle h, const CursorInfo& info) override {
        if (!is_output(h) || info.size < 1 || info.size > 100) return false;
        cursor_size_ = info.size;
        want_visible_ = info.visible;
        return true;
    }

    bool peek_input(ConsoleHandle h, InputRecord* records, uint32_t capacity,
                    uint32_t& count) override {
        count = 0;
        if (!is_input(h)) return false;
        service_signals();
        start_raw();
        pump_input();
        const auto& queue = decoder_.records();
        while (count < capacity && count < queue.size()) {
            records[count] = queue[count];
            ++count;
        }
        return true;
    }

    bool read_input(ConsoleHandle h, InputRecord* records, uint32_t capacity,
                    uint32_t& count) override {
        count = 0;
        if (!is_input(h)) return false;
        if (capacity == 0) return true;
        service_signals();
        start_raw();
        auto& queue = decoder_.records();
        for (;;) {
            pump_input();
            if (!queue.empty()) break;
            flush();
            wait_for_input(-1);
            service_signals();
        }
        while (count < capacity && !queue.empty()) {
            records[count++] = queue.front();
            queue.pop_front();
        }
        return true;
    }

    uint32_t map_virtual_key(uint32_t code, uint32_t map_type) override {
        return us_map_virtual_key(code, map_type);
    }

    int16_t vk_key_scan(uint8_t ch) override { return us_vk_key_scan(ch); }

    bool set_ctrl_handler(CtrlHandler handler, bool add) override {
        attach();
        if (handler == nullptr) return false;
        if (add) {
            handlers_.add(handler);
        } else if (!handlers_.remove(handler)) {
            return false;
        }
        posix_terminal::set_close_handler_installed(!handlers_.empty());
        return true;
    }

    bool write_file(ConsoleHandle h, const void* bytes, uint32_t count,
                    uint32_t& written) override {
        written = 0;
        if (h != output_handle) return false;
        attach();
        if (output_tty_) flush();
        written =
            static_cast<uint32_t>(write_fully(out_fd_, static_cast<const char*>(bytes), count));
        return written > 0 || count == 0;
    }
    PlainWrite plain_write(ConsoleHandle h) override {
        if (h != output_handle) return {};
        attach();
        // The descriptor travels in the context: no object is reached on the
        // way, and the first call is write() itself, jumped to.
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
        if (output_tty_) flush("\a");
        if (plain_terminal_) write_fully(out_fd_, "\a", 1);
    }

    void sleep(uint32_t ms) override {
        attach();
        service_signals();
        if (input_tty_) start_raw();
        flush();
        wait_for_input(static_cast<int>(std::min<uint32_t>(ms, 1u << 30)));
    }

    std::string help_command(std::string_view address) override {
#ifdef __APPLE__
        return "open " + std::string(address);
#else
        return "xdg-open " + std::string(address);
#endif
    }

    int run_command(std::string_view command) override;

    ProgramFile program_file() override;
    int open_page(std::string_view path) override;
    bool is_regular_file(std::string_view path) override {
        return regular_file_exists(path);
    }

  private:
    SmallRect whole_screen() const {
        return {0, 0, static_cast<int16_t>(screen_.width() - 1),
                static_cast<int16_t>(screen_.height() - 1)};
    }
    // A cell on the screen, the nearest to `at`.
    Coord clamped(Coord at) const {
        return {std::min<int16_t>(at.x, static_cast<int16_t>(screen_.width() - 1)),
                std::min<int16_t>(at.y, static_cast<int16_t>(screen_.height() - 1))};
    }
    bool is_output(ConsoleHandle h) {
        attach();
        return h == output_handle && output_tty_;
    }
    bool is_input(ConsoleHandle h) {
        attach();
        return h == input_handle && input_tty_;
    }

    void attach();
    void start_raw();
    void apply_size(bool redraw = false);
    void service_signals();
    void locate_cursor();
    [[noreturn]] void close_console();
    void pump_input();
    // Held bytes wait for the Esc timeout, counted from the last read that
    // left nothing behind: bytes still in the terminal (a paste held back)
    // may complete them.
    bool input_quiet(Clock::time_point now) const {
        return decoder_.holding() && input_drained_ && now - last_input_ >= escape_timeout;
    }
    void wait_for_input(int timeout_ms);
    int run_detached(const std::vector<std::string>& words);

    void flush(std::string_view tail = {});
    void write_out();
    void finish();
    static void finish_at_exit(void* self) {
        static_cast<PosixConsole*>(self)->finish();
    }

    const int in_fd_;
    const int out_fd_;
    bool attached_ = false;
    bool input_tty_ = false;
    bool output_tty_ = false;      // a terminal that takes control sequences
    bool plain_terminal_ = false;  // a terminal that takes text only
    bool same_terminal_ = false;   // cursor queries go out and their answers come in
    bool utf8_ = false;
    bool raw_started_ = false;
    uint32_t input_mode_ = enable_processed_input | enable_line_input | enable_echo_input;
    CtrlHandlerList handlers_;

    bool resize_pending_ = false;
    bool redraw_in_foreground_ = false;  // continued after a stop, not yet redrawn
    VtScreen screen_{0, 0};              // sized when a terminal is attached

    Coord cursor_;
    bool cursor_known_ = false;
    bool check_cursor_ = false;  // after a child: a moved cursor means it drew on the screen
    bool cursor_reports_unanswered_ = false;
    bool locating_ = false;
    uint32_t cursor_size_ = 25;
    bool want_visible_ = true;

    bool output_dead_ = false;
    bool finished_ = false;

    VtKeyDecoder decoder_;
    Clock::time_point last_input_{};
    bool input_drained_ = true;   // the last read took all the terminal had
    bool input_stalled_ = false;  // reading from the background fails
};

void PosixConsole::attach() {
    if (attached_) return;
    attached_ = true;
    input_tty_ = isatty(in_fd_) == 1;
    output_tty_ = isatty(out_fd_) == 1 && declares_abilities();
    plain_terminal_ = isatty(out_fd_) == 1 && !output_tty_;
    if (input_tty_ && output_tty_) {
        struct stat a {};
        struct stat b {};
        same_terminal_ =
            fstat(in_fd_, &a) == 0 && fstat(out_fd_, &b) == 0 && a.st_rdev == b.st_rdev;
    }
    // The program has set the character-type locale from the environment by now.
    utf8_ = utf8_codeset();
    decoder_.set_utf8(utf8_);
    screen_.set_utf8(utf8_);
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
    int cols = 0;
    int rows = 0;
    if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0) {
        cols = ws.ws_col;
        rows = ws.ws_row;
    }
    if (cols == 0) cols = 80;
    if (rows == 0) rows = 25;
    cols = std::min(cols, max_columns);
    rows = std::min(rows, max_rows);
    if (redraw) {
        // The terminal has moved its rows about as it saw fit; all of the
        // console's screen is drawn again, and the cursor stays on its row: a
        // screen made shorter loses rows at the top, as a terminal's does.
        const int rows_up = std::max(0, cursor_.y - (rows - 1));
        screen_.resize_and_redraw(cols, rows, rows_up);
        cursor_.y = static_cast<int16_t>(cursor_.y - rows_up);
    } else {
        if (!screen_.resize(cols, rows)) return;
        cursor_known_ = false;
    }
    cursor_.x = static_cast<int16_t>(std::min<int>(cursor_.x, cols - 1));
    cursor_.y = static_cast<int16_t>(std::min<int>(cursor_.y, rows - 1));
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
        // As the console does: the handlers answer, and then the process ends.
        run_ctrl_handlers(handlers_.handlers(), ctrl_close_event);
        std::exit(0);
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
        pollfd p{in_fd_, POLLIN, 0};
        const int ready = retry_on_eintr([&] { return poll(&p, 1, 0); });
        if (ready <= 0) {
            input_drained_ = true;
            break;
        }
        if (p.revents & POLLNVAL) close_console();
        const ssize_t n = ::read(in_fd_, buffer, sizeof buffer);
        if (n > 0) {
            input_stalled_ = false;
            const Clock::time_point now = Clock::now();
            // Bytes held from before a quiet spell do not join these.
            if (input_quiet(now)) decoder_.input_idle();
            decoder_.feed(buffer, static_cast<size_t>(n));
            last_input_ = now;
            input_drained_ = static_cast<size_t>(n) < sizeof buffer;
            if (input_drained_) break;
            continue;
        }
        if (n < 0 && errno == EAGAIN) input_drained_ = true;
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
        if (n < 0 && errno == EIO && !posix_terminal::in_foreground() && tcgetpgrp(in_fd_) >= 0) {
            input_stalled_ = true;  // a background read with SIGTTIN ignored
            break;
        }
        // End of file or a read error: the terminal has gone away.
        close_console();
    }
    if (input_quiet(Clock::now())) decoder_.input_idle();
    if (!locating_) {
        while (decoder_.take_cursor_report()) {
        }
        if (decoder_.cursor_reports_due() == 0) cursor_reports_unanswered_ = false;
    }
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
    if (poll(fds, n, timeout_ms) > 0 && wake < n && (fds[wake].revents & POLLIN)) {
        posix_terminal::wake_seen();
    }
}

int PosixConsole::run_command(std::string_view command) {
    return run_detached(split_on_blanks(command));
}

ProgramFile PosixConsole::program_file() {
    return find_program_file();
}

// The page's address is one argument of the opener, whatever its bytes.
int PosixConsole::open_page(std::string_view path) {
    return run_detached({page_opener, file_url(path, PathStyle::posix)});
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

void PosixConsole::flush(std::string_view tail) {
    if (!output_tty_) return;
    screen_.present(cursor_known_ ? std::optional<Coord>(cursor_) : std::nullopt, want_visible_,
                    tail);
    write_out();
}

void PosixConsole::write_out() {
    // Before the bytes go: a signal from now on must undo the modes they set.
    if (screen_.modes_sent()) posix_terminal::set_modes_sent(true);
    const std::string& bytes = screen_.bytes();
    if (!output_dead_ && write_fully(out_fd_, bytes.data(), bytes.size()) < bytes.size()) {
        output_dead_ = true;  // the terminal is gone; input will tell
    }
    screen_.clear_bytes();
}

void PosixConsole::finish() {
    if (finished_ || !attached_) return;
    finished_ = true;
    if (output_tty_) {
        want_visible_ = true;
        screen_.finish(cursor_known_ ? std::optional<Coord>(cursor_) : std::nullopt);
        write_out();
        posix_terminal::set_modes_sent(false);
    }
    posix_terminal::leave_raw();
}

}  // namespace

std::unique_ptr<ConsoleOps> make_platform_console() {
    posix_terminal::ignore_write_signals();
    return std::make_unique<PosixConsole>(STDIN_FILENO, STDOUT_FILENO);
}

}  // namespace textio
