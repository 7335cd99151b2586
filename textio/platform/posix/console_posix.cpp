// The console operations on a VT terminal (xterm, VTE, tmux, screen, rxvt, the
// Linux console, macOS Terminal).
//
// The screen buffer is the terminal's screen and the window is the whole of it.
// The backend keeps two pictures of the screen: what the console holds, as the
// operations have set it, and what the terminal shows, as far as the bytes sent
// make it known. Operations change the first; rendering sends only the cells
// where the two differ, so nothing is drawn twice and rows the terminal has
// already blanked by scrolling cost nothing to blank again. Output collects in
// one buffer and goes out in one write before the process waits for input,
// beeps, runs a command or ends.
//
// The terminal's cursor is followed through every byte sent, so a cell is
// addressed only when the cursor is not already on it; the terminal is asked
// where its cursor is only when that cannot be known (first use, after a child
// process, a stop or a resize).

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console_ops.h"
#include "cp850_glyphs.h"
#include "posix_io.h"
#include "posix_terminal.h"
#include "program_file.h"
#include "us_keyboard.h"
#include "vt_key_decoder.h"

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
constexpr int max_columns = 2000;
constexpr int max_rows = 1000;
constexpr uint16_t plain_attr = 7;

#ifdef __APPLE__
constexpr const char* page_opener = "open";
#else
constexpr const char* page_opener = "xdg-open";
#endif

struct Cell {
    uint8_t ch = ' ';
    bool known = false;  // false: whatever the terminal shows there
    uint16_t attr = plain_attr;
    bool operator==(const Cell&) const = default;
};

bool is_plain_blank(const Cell& c) {
    return c.known && c.ch == ' ' && c.attr == plain_attr;
}

std::string number(int n) {
    return std::to_string(n);
}

// The SGR parameters of a console attribute: colour bits blue 1, green 2, red 4
// and intensity 8, foreground in the low nibble and background in the next.
std::string sgr_for(uint16_t attr) {
    const auto ansi = [](unsigned bgr) { return ((bgr & 4) >> 2) | (bgr & 2) | ((bgr & 1) << 2); };
    const unsigned fg = attr & 0x0F;
    const unsigned bg = (attr >> 4) & 0x0F;
    std::string s = "\x1b[0";
    if (attr & 0x8000) s += ";4";
    if (attr & 0x4000) s += ";7";
    s += ';' + number(static_cast<int>((fg & 8 ? 90 : 30) + ansi(fg)));
    s += ';' + number(static_cast<int>((bg & 8 ? 100 : 40) + ansi(bg)));
    s += 'm';
    return s;
}

bool utf8_codeset() {
    std::string codeset = nl_langinfo(CODESET);
    std::transform(codeset.begin(), codeset.end(), codeset.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return codeset == "utf-8" || codeset == "utf8";
}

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
        if (resize_pending_) apply_size();
        if (!cursor_known_) locate_cursor();
        info.size = {static_cast<int16_t>(width_), static_cast<int16_t>(height_)};
        info.cursor = cursor_;
        info.attr = plain_attr;
        info.window = {0, 0, static_cast<int16_t>(width_ - 1), static_cast<int16_t>(height_ - 1)};
        info.max_window_size = info.size;
        return true;
    }

    bool write_output_row(ConsoleHandle h, const CharCell* cells, int16_t count,
                          Coord at) override {
        if (!is_output(h) || !inside(at) || count < 0) return false;
        const int n = std::min<int>(count, width_ - at.x);
        for (int i = 0; i < n; ++i)
            wanted(at.x + i, at.y) = {cells[i].ch, true, cells[i].attr};
        dirty_[at.y] = 1;
        return true;
    }

    bool scroll_buffer(ConsoleHandle h, SmallRect source, Coord dest, CharCell fill) override {
        if (!is_output(h)) return false;
        const int left = std::max<int>(source.left, 0);
        const int top = std::max<int>(source.top, 0);
        const int right = std::min<int>(source.right, width_ - 1);
        const int bottom = std::min<int>(source.bottom, height_ - 1);
        if (left > right || top > bottom) return false;
        const int dx = dest.x - source.left;
        const int dy = dest.y - source.top;
        // Whole rows moving up are scrolled on the terminal itself; anything else
        // is drawn from the result.
        const int band_top = std::max(top + dy, 0);
        if (left == 0 && right == width_ - 1 && dx == 0 && dy < 0 && -dy < bottom - band_top + 1) {
            scroll_rows_up(band_top, bottom, -dy);
        }
        // The console's own result, which the rendering then makes true.
        std::vector<Cell> moved;
        moved.reserve(static_cast<size_t>((right - left + 1) * (bottom - top + 1)));
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x)
                moved.push_back(wanted(x, y));
        }
        const Cell blank{fill.ch, true, fill.attr};
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                const bool covered =
                    x >= left + dx && x <= right + dx && y >= top + dy && y <= bottom + dy;
                if (!covered) wanted(x, y) = blank;
            }
            dirty_[y] = 1;
        }
        size_t i = 0;
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x, ++i) {
                const int tx = x + dx;
                const int ty = y + dy;
                if (tx < 0 || tx >= width_ || ty < 0 || ty >= height_) continue;
                wanted(tx, ty) = moved[i];
                dirty_[ty] = 1;
            }
        }
        return true;
    }

    bool fill_attribute(ConsoleHandle h, uint16_t attr, uint32_t count, Coord at,
                        uint32_t& written) override {
        written = 0;
        if (!is_output(h) || !inside(at)) return false;
        for_run(count, at, written, [&](Cell& c) { c.attr = attr; });
        return true;
    }

    bool fill_character(ConsoleHandle h, uint8_t ch, uint32_t count, Coord at,
                        uint32_t& written) override {
        written = 0;
        if (!is_output(h) || !inside(at)) return false;
        for_run(count, at, written, [&](Cell& c) {
            c.ch = ch;
            c.known = true;
        });
        return true;
    }

    bool set_cursor_position(ConsoleHandle h, Coord at) override {
        if (!is_output(h) || !inside(at)) return false;
        cursor_ = at;
        cursor_known_ = true;
        return true;
    }

    bool set_window_info(ConsoleHandle h, SmallRect window) override {
        // The window is the whole screen and cannot move.
        return is_output(h) && window == SmallRect{0, 0, static_cast<int16_t>(width_ - 1),
                                                   static_cast<int16_t>(height_ - 1)};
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
            handlers_.push_back(handler);
        } else {
            const auto it = std::find(handlers_.rbegin(), handlers_.rend(), handler);
            if (it == handlers_.rend()) return false;
            handlers_.erase(std::next(it).base());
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

    void beep(uint32_t, uint32_t) override {
        attach();
        if (output_tty_) flush("\a");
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

  private:
    Cell& wanted(int x, int y) {
        return wanted_[static_cast<size_t>(y * width_ + x)];
    }
    Cell& shown_cell(int x, int y) {
        return shown_[static_cast<size_t>(y * width_ + x)];
    }

    bool inside(Coord at) const {
        return at.x >= 0 && at.y >= 0 && at.x < width_ && at.y < height_;
    }
    bool is_output(ConsoleHandle h) {
        attach();
        return h == output_handle && output_tty_;
    }
    bool is_input(ConsoleHandle h) {
        attach();
        return h == input_handle && input_tty_;
    }

    template <typename Change>
    void for_run(uint32_t count, Coord at, uint32_t& written, Change change) {
        size_t i = static_cast<size_t>(at.y * width_ + at.x);
        const size_t end = std::min(wanted_.size(), i + count);
        for (; i < end; ++i) {
            change(wanted_[i]);
            dirty_[i / static_cast<size_t>(width_)] = 1;
        }
        written = static_cast<uint32_t>(end - static_cast<size_t>(at.y * width_ + at.x));
    }

    void attach();
    void start_raw();
    void apply_size();
    void forget_screen();
    void service_signals();
    void locate_cursor();
    [[noreturn]] void close_console();
    void pump_input();
    void wait_for_input(int timeout_ms);
    int spawn_detached(const std::vector<std::string>& words);

    // Output.
    std::string& out();
    void flush(std::string_view tail = {});
    void write_out();
    void render();
    void render_row(int y);
    void erase_below();
    void move_to(int x, int y);
    void put_cell(int x, int y);
    void set_sgr(uint16_t attr);
    void scroll_rows_up(int top, int bottom, int n);
    void finish();
    static void finish_at_exit(void* self) {
        static_cast<PosixConsole*>(self)->finish();
    }

    const int in_fd_;
    const int out_fd_;
    bool attached_ = false;
    bool input_tty_ = false;
    bool output_tty_ = false;
    bool same_terminal_ = false;  // cursor queries go out and their answers come in
    bool utf8_ = false;
    bool raw_started_ = false;
    uint32_t input_mode_ = enable_processed_input | enable_line_input | enable_echo_input;
    std::vector<CtrlHandler> handlers_;

    int width_ = 80;
    int height_ = 25;
    bool resize_pending_ = false;
    std::vector<Cell> wanted_;  // what the console holds
    std::vector<Cell> shown_;   // what the terminal shows
    std::vector<uint8_t> dirty_;

    Coord cursor_;
    bool cursor_known_ = false;
    bool check_cursor_ = false;  // after a child: a moved cursor means it drew on the screen
    bool cursor_reports_unanswered_ = false;
    bool locating_ = false;
    uint32_t cursor_size_ = 25;
    bool want_visible_ = true;

    // The terminal's state as the bytes sent have left it.
    int tx_ = 0;
    int ty_ = 0;
    bool tx_known_ = false;
    bool ty_known_ = false;
    uint16_t sgr_ = plain_attr;  // plain: the colours the terminal had
    bool visible_ = true;
    bool modes_sent_ = false;  // autowrap off
    bool output_dead_ = false;
    bool finished_ = false;
    std::string out_;

    VtKeyDecoder decoder_;
    Clock::time_point last_input_{};
    bool input_stalled_ = false;  // reading from the background fails
};

void PosixConsole::attach() {
    if (attached_) return;
    attached_ = true;
    input_tty_ = isatty(in_fd_) == 1;
    output_tty_ = isatty(out_fd_) == 1;
    if (input_tty_ && output_tty_) {
        struct stat a {};
        struct stat b {};
        same_terminal_ =
            fstat(in_fd_, &a) == 0 && fstat(out_fd_, &b) == 0 && a.st_rdev == b.st_rdev;
    }
    // The program has set the character-type locale from the environment by now.
    utf8_ = utf8_codeset();
    decoder_.set_utf8(utf8_);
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

void PosixConsole::apply_size() {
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
    if (cols == width_ && rows == height_ && !wanted_.empty()) return;
    width_ = cols;
    height_ = rows;
    wanted_.assign(static_cast<size_t>(cols * rows), Cell{});
    shown_.assign(wanted_.size(), Cell{});
    dirty_.assign(static_cast<size_t>(rows), 0);
    tx_known_ = ty_known_ = false;
    cursor_known_ = false;
    cursor_.x = static_cast<int16_t>(std::min<int>(cursor_.x, cols - 1));
    cursor_.y = static_cast<int16_t>(std::min<int>(cursor_.y, rows - 1));
}

// Nothing on the screen is known any more, and nothing is drawn again for it:
// the console now holds whatever the terminal shows.
void PosixConsole::forget_screen() {
    std::fill(wanted_.begin(), wanted_.end(), Cell{});
    std::fill(shown_.begin(), shown_.end(), Cell{});
    std::fill(dirty_.begin(), dirty_.end(), 0);
    tx_known_ = ty_known_ = false;
}

void PosixConsole::service_signals() {
    const posix_terminal::Events e = posix_terminal::take_events();
    if (e.resized) resize_pending_ = true;
    if (e.continued) {
        // The stop sent the restore sequence and the shell wrote to the screen.
        modes_sent_ = false;
        posix_terminal::set_modes_sent(false);
        visible_ = true;
        sgr_ = plain_attr;
        forget_screen();
        cursor_known_ = false;
    }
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
                cursor_ = {std::min<int16_t>(at->x, static_cast<int16_t>(width_ - 1)),
                           std::min<int16_t>(at->y, static_cast<int16_t>(height_ - 1))};
                if (check && !(cursor_ == before)) forget_screen();
                tx_ = cursor_.x;
                ty_ = cursor_.y;
                tx_known_ = ty_known_ = true;
                cursor_known_ = true;
                return;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) break;
            wait_for_input(static_cast<int>(left.count()));
            if (posix_terminal::take_events().hangup) close_console();
        }
        locating_ = false;
        cursor_reports_unanswered_ = true;
    }
    // Unknown: keep the last cell and put the terminal's cursor there.
    cursor_ = {std::min<int16_t>(before.x, static_cast<int16_t>(width_ - 1)),
               std::min<int16_t>(before.y, static_cast<int16_t>(height_ - 1))};
    if (check) forget_screen();
    tx_known_ = ty_known_ = false;
    cursor_known_ = true;
}

void PosixConsole::close_console() {
    if (!handlers_.empty()) {
        // As the console does: the handlers run on a thread of their own, the
        // last installed first, and then the process ends.
        std::thread([list = handlers_] {
            for (auto it = list.rbegin(); it != list.rend(); ++it) {
                if ((*it)(ctrl_close_event)) break;
            }
        }).join();
        std::exit(0);
    }
    finish();
    posix_terminal::end_as_hung_up();
}

void PosixConsole::pump_input() {
    if (!input_tty_) return;
    uint8_t buffer[4096];
    for (int round = 0; round < 64; ++round) {
        pollfd p{in_fd_, POLLIN, 0};
        const int ready = poll(&p, 1, 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        if (p.revents & POLLNVAL) close_console();
        const ssize_t n = ::read(in_fd_, buffer, sizeof buffer);
        if (n > 0) {
            input_stalled_ = false;
            decoder_.feed(buffer, static_cast<size_t>(n));
            last_input_ = Clock::now();
            if (static_cast<size_t>(n) < sizeof buffer) break;
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
        if (n < 0 && errno == EIO && !posix_terminal::in_foreground() && tcgetpgrp(in_fd_) >= 0) {
            input_stalled_ = true;  // a background read with SIGTTIN ignored
            break;
        }
        // End of file or a read error: the terminal has gone away.
        close_console();
    }
    if (decoder_.holding() && Clock::now() - last_input_ >= escape_timeout) decoder_.input_idle();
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
    if (posix_terminal::wake_fd() >= 0) fds[n++] = {posix_terminal::wake_fd(), POLLIN, 0};
    if (input_stalled_) timeout_ms = timeout_ms < 0 ? 100 : std::min(timeout_ms, 100);
    poll(fds, n, timeout_ms);
}

int PosixConsole::run_command(std::string_view command) {
    return spawn_detached(split_on_blanks(command));
}

ProgramFile PosixConsole::program_file() {
    return find_program_file();
}

// The page's address is one argument of the opener, whatever its bytes.
int PosixConsole::open_page(std::string_view path) {
    return spawn_detached({page_opener, file_url(path, PathStyle::posix)});
}

// The words are the opener's arguments as they stand: no shell sees them.
int PosixConsole::spawn_detached(const std::vector<std::string>& words) {
    attach();
    if (words.empty()) return -1;
    std::vector<char*> argv;
    for (const std::string& w : words)
        argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);

    flush();
    const bool was_raw = raw_started_;
    if (was_raw) posix_terminal::leave_raw();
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
            do {
                n = ::read(status_pipe[0], &error, sizeof error);
            } while (n < 0 && errno == EINTR);
        }
        _exit(n > 0 ? 127 : 0);
    }
    for (int fd : status_pipe) {
        if (fd >= 0) close(fd);
    }
    int result = -1;
    if (pid > 0) {
        int status = 0;
        pid_t r;
        do {
            r = waitpid(pid, &status, 0);
        } while (r < 0 && errno == EINTR);
        if (r == pid) {
            result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        } else {
            result = 0;  // reaped elsewhere (SIGCHLD ignored): it did start
        }
    }
    if (was_raw) posix_terminal::enter_raw();
    cursor_known_ = false;
    check_cursor_ = true;
    return result;
}

// ---- Output ----------------------------------------------------------------

std::string& PosixConsole::out() {
    if (!modes_sent_ && !finished_) {
        // Autowrap off for the whole run: writing the bottom-right cell must not
        // scroll the screen.
        out_ += "\x1b[?7l";
        modes_sent_ = true;
        posix_terminal::set_modes_sent(true);
    }
    return out_;
}

void PosixConsole::flush(std::string_view tail) {
    if (!output_tty_) return;
    render();
    if (cursor_known_) move_to(cursor_.x, cursor_.y);
    if (visible_ != want_visible_) {
        out() += want_visible_ ? "\x1b[?25h" : "\x1b[?25l";
        visible_ = want_visible_;
    }
    if (!tail.empty()) out() += tail;
    write_out();
}

void PosixConsole::write_out() {
    if (!output_dead_ && write_fully(out_fd_, out_.data(), out_.size()) < out_.size()) {
        output_dead_ = true;  // the terminal is gone; input will tell
    }
    out_.clear();
}

void PosixConsole::render() {
    if (std::find(dirty_.begin(), dirty_.end(), 1) == dirty_.end()) return;
    erase_below();
    for (int y = 0; y < height_; ++y) {
        if (!dirty_[y]) continue;
        render_row(y);
        dirty_[y] = 0;
    }
}

// When every row from some row down is to be blank, one erase does them all.
void PosixConsole::erase_below() {
    int first = height_;
    while (first > 0) {
        const int y = first - 1;
        bool blank = true;
        for (int x = 0; x < width_ && blank; ++x)
            blank = is_plain_blank(wanted(x, y));
        if (!blank) break;
        first = y;
    }
    int rows_to_clear = 0;
    for (int y = first; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            if (!is_plain_blank(shown_cell(x, y))) {
                ++rows_to_clear;
                break;
            }
        }
    }
    if (rows_to_clear < 2) return;
    move_to(0, first);
    set_sgr(plain_attr);
    out() += "\x1b[J";
    std::fill(shown_.begin() + static_cast<ptrdiff_t>(first * width_), shown_.end(),
              Cell{' ', true, plain_attr});
}

void PosixConsole::render_row(int y) {
    const auto needs = [&](int x) {
        const Cell& w = wanted(x, y);
        return w.known && !(w == shown_cell(x, y));
    };
    // From here to the end of the row every cell is to be blank.
    int blank_from = width_;
    while (blank_from > 0 && is_plain_blank(wanted(blank_from - 1, y)))
        --blank_from;
    int x = 0;
    while (x < width_) {
        if (!needs(x)) {
            ++x;
            continue;
        }
        if (x >= blank_from) {
            // The blank rest of the row is one erase, when that is shorter.
            int last_needed = x;
            for (int i = x; i < width_; ++i) {
                if (needs(i)) last_needed = i;
            }
            if (last_needed - x + 1 > 3) {
                move_to(x, y);
                set_sgr(plain_attr);
                out() += "\x1b[K";
                for (int i = x; i < width_; ++i)
                    shown_cell(i, y) = Cell{' ', true, plain_attr};
                return;
            }
        }
        // A run of cells to send, taking in short stretches that are already right
        // when sending them again is cheaper than moving over them.
        const int limit = x < blank_from ? blank_from : width_;
        int end = x + 1;
        for (;;) {
            while (end < limit && needs(end))
                ++end;
            int gap = end;
            while (gap < limit && gap - end < 4 && wanted(gap, y).known && !needs(gap))
                ++gap;
            if (gap < limit && gap - end < 4 && needs(gap)) {
                end = gap;
                continue;
            }
            break;
        }
        move_to(x, y);
        for (; x < end; ++x)
            put_cell(x, y);
    }
}

void PosixConsole::put_cell(int x, int y) {
    const Cell& c = wanted(x, y);
    set_sgr(c.attr);
    out() += cp850_cell_text(c.ch, utf8_);
    shown_cell(x, y) = c;
    // With autowrap off the cursor stays in the last column; treat it as unknown
    // there, which also covers a terminal that wraps after all.
    tx_ = x + 1;
    tx_known_ = tx_ < width_;
}

void PosixConsole::set_sgr(uint16_t attr) {
    if (attr == sgr_) return;
    out() += attr == plain_attr ? std::string("\x1b[m") : sgr_for(attr);
    sgr_ = attr;
}

void PosixConsole::move_to(int x, int y) {
    if (tx_known_ && ty_known_ && tx_ == x && ty_ == y) return;
    // Sending again a few cells the terminal already shows moves right too, and
    // often in fewer bytes than a control sequence.
    const auto cells_between = [&](int from) {
        std::string s;
        if (x - from > 8) return std::optional<std::string>();
        for (int i = from; i < x; ++i) {
            const Cell& c = shown_cell(i, y);
            if (!c.known || c.attr != sgr_) return std::optional<std::string>();
            s += cp850_cell_text(c.ch, utf8_);
        }
        return std::optional<std::string>(s);
    };
    const auto horizontal = [&](bool known, int from) {
        if (known && from == x) return std::string();
        std::string best = "\x1b[" + number(x + 1) + "G";
        const auto consider = [&](std::string s) {
            if (s.size() < best.size()) best = std::move(s);
        };
        if (x == 0) consider("\r");
        if (x > 0) consider("\r\x1b[" + (x == 1 ? std::string() : number(x)) + "C");
        if (const auto cells = cells_between(0)) consider("\r" + *cells);
        if (known && x > from) {
            consider("\x1b[" + (x - from == 1 ? std::string() : number(x - from)) + "C");
            if (const auto cells = cells_between(from)) consider(*cells);
        }
        if (known && x < from) {
            consider(from - x <= 3 ? std::string(static_cast<size_t>(from - x), '\b')
                                   : "\x1b[" + number(from - x) + "D");
        }
        return best;
    };
    std::string best = "\x1b[" +
                       (y == 0 && x == 0 ? std::string()
                        : x == 0         ? number(y + 1)
                                         : number(y + 1) + ";" + number(x + 1)) +
                       "H";
    const auto consider = [&](std::string s) {
        if (s.size() < best.size()) best = std::move(s);
    };
    if (ty_known_) {
        if (ty_ == y) {
            consider(horizontal(tx_known_, tx_));
        } else {
            const int dy = y - ty_;
            const std::string n = std::abs(dy) == 1 ? std::string() : number(std::abs(dy));
            consider("\x1b[" + n + (dy > 0 ? "B" : "A") + horizontal(tx_known_, tx_));
            // Not at the bottom row, so the line feed only moves down.
            if (dy == 1) consider("\r\n" + horizontal(true, 0));
        }
    }
    out() += best;
    tx_ = x;
    ty_ = y;
    tx_known_ = ty_known_ = true;
}

// Rows top to bottom move up by n on the terminal: line feeds at the bottom of
// the screen, so the rows scrolled off reach the terminal's scrollback, or in a
// scrolling region for a band of rows.
void PosixConsole::scroll_rows_up(int top, int bottom, int n) {
    render();
    set_sgr(plain_attr);  // the new rows take the terminal's own colours
    const int rows = bottom - top + 1;
    n = std::min(n, rows);
    const bool whole = top == 0 && bottom == height_ - 1;
    if (!whole) {
        out() += "\x1b[" + number(top + 1) + ";" + number(bottom + 1) + "r";
        tx_ = ty_ = 0;  // setting the region homes the cursor
        tx_known_ = ty_known_ = true;
    }
    if (!(ty_known_ && ty_ == bottom)) move_to(tx_known_ && ty_known_ ? tx_ : 0, bottom);
    out().append(static_cast<size_t>(n), '\n');
    if (whole) {
        // Without raw mode's output settings a line feed may bring a carriage return.
        if (!(same_terminal_ && posix_terminal::raw_active())) tx_known_ = false;
    } else {
        out() += "\x1b[r";
        tx_ = ty_ = 0;
        tx_known_ = ty_known_ = true;
    }
    const auto row = [&](int y) { return shown_.begin() + static_cast<ptrdiff_t>(y * width_); };
    std::move(row(top + n), row(bottom + 1), row(top));
    std::fill(row(bottom + 1 - n), row(bottom + 1), Cell{' ', true, plain_attr});
    std::fill(dirty_.begin() + top, dirty_.begin() + bottom + 1, 1);
    if (out_.size() >= output_flush_threshold) write_out();
}

void PosixConsole::finish() {
    if (finished_ || !attached_) return;
    finished_ = true;
    if (output_tty_) {
        want_visible_ = true;
        std::string tail;
        if (modes_sent_) tail = "\x1b[?7h";
        flush(tail);
        modes_sent_ = false;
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
