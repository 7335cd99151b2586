// Bytes the program sends to a terminal, against the visible characters that
// change.
//
//   terminal_bytes PROGRAM [-v]
//
// Runs PROGRAM on a pseudo-terminal of 80x25 with TERM=xterm-256color and
// LANG=C.UTF-8, in a fresh working folder, and plays a session at it. A small VT
// screen model reads everything the program sends, answers its cursor-position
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
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// ---- Screen model ------------------------------------------------------------------

struct Cell {
    char32_t ch = U' ';
    int attr = 0;  // index into the model's SGR states; 0 is plain
    bool operator==(const Cell&) const = default;
};

using Row = std::vector<Cell>;

// What the terminal shows at one moment. Each row carries the identity of the
// line on it, which moves with the line when the screen scrolls.
struct Snapshot {
    std::vector<Row> rows;
    std::vector<long> ids;
    int x = 0;
    int y = 0;
};

// Per step and line: the cells written, and those written with what they
// already showed.
struct LineActivity {
    int written = 0;
    int resent = 0;
    int longest_resent_run = 0;
};

// Per step: what the bytes did to the screen.
struct Activity {
    std::size_t bytes = 0;
    std::size_t cells_written = 0;
    std::size_t cells_resent = 0;
    int full_clears = 0;  // ED 2 or 3, RIS, or ED from the top-left cell
    std::map<long, LineActivity> lines;
    std::map<std::string, int> unknown;  // sequences the model does not act on
};

class ScreenModel {
  public:
    ScreenModel(int width, int height) : w_(width), h_(height), bottom_(height - 1) {
        rows_.assign(static_cast<std::size_t>(h_), Row(static_cast<std::size_t>(w_)));
        for (int y = 0; y < h_; ++y)
            ids_.push_back(next_id_++);
        attrs_.push_back("");
    }

    void feed(std::string_view bytes) {
        activity_.bytes += bytes.size();
        for (char c : bytes)
            step(static_cast<unsigned char>(c));
    }

    // Answers to the terminal's queries, to be written back to the program.
    std::string take_replies() { return std::exchange(replies_, std::string()); }
    Activity take_activity() {
        run_line_ = -1;
        return std::exchange(activity_, Activity());
    }

    Snapshot snapshot() const { return {rows_, ids_, x_, y_}; }
    int cursor_x() const { return x_; }
    int cursor_y() const { return y_; }
    bool autowrap() const { return autowrap_; }
    bool cursor_visible() const { return cursor_visible_; }

    // The row as UTF-8, its trailing blanks cut.
    std::string row_text(int y) const {
        std::string s;
        for (const Cell& c : rows_[static_cast<std::size_t>(y)])
            append_utf8(s, c.ch);
        const std::size_t end = s.find_last_not_of(' ');
        return end == std::string::npos ? std::string() : s.substr(0, end + 1);
    }

  private:
    enum class State { ground, escape, escape_skip_one, csi, string, string_escape };

    static void append_utf8(std::string& s, char32_t c) {
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            s += static_cast<char>(0xE0 | (c >> 12));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (c >> 18));
            s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    void step(unsigned char b) {
        switch (state_) {
            case State::ground:
                ground(b);
                return;
            case State::escape:
                escape(b);
                return;
            case State::escape_skip_one:
                state_ = State::ground;
                return;
            case State::csi:
                csi(b);
                return;
            case State::string:
                if (b == 0x07) state_ = State::ground;
                if (b == 0x1B) state_ = State::string_escape;
                return;
            case State::string_escape:
                state_ = b == '\\' ? State::ground : State::string;
                return;
        }
    }

    void ground(unsigned char b) {
        if (utf8_left_ > 0) {
            if ((b & 0xC0) == 0x80) {
                utf8_ = (utf8_ << 6) | (b & 0x3F);
                if (--utf8_left_ == 0) print(utf8_);
                return;
            }
            utf8_left_ = 0;
            print(U'\uFFFD');
        }
        if (b >= 0xC0 && b < 0xF8) {
            utf8_left_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
            utf8_ = b & (0x3F >> utf8_left_);
            return;
        }
        if (b >= 0x80) {
            print(U'\uFFFD');
            return;
        }
        switch (b) {
            case 0x1B:
                state_ = State::escape;
                return;
            case '\r':
                x_ = 0;
                wrap_pending_ = false;
                return;
            case '\n':
            case 0x0B:
            case 0x0C:
                line_feed();
                return;
            case '\b':
                if (x_ > 0) --x_;
                wrap_pending_ = false;
                return;
            case '\t':
                x_ = std::min(w_ - 1, (x_ / 8 + 1) * 8);
                wrap_pending_ = false;
                return;
            default:
                if (b >= 0x20 && b != 0x7F) print(b);
        }
    }

    void escape(unsigned char b) {
        state_ = State::ground;
        switch (b) {
            case '[':
                state_ = State::csi;
                params_.clear();
                marker_ = 0;
                intermediate_.clear();
                return;
            case ']':
            case 'P':
            case '_':
            case '^':
                state_ = State::string;
                return;
            case '(':
            case ')':
            case '*':
            case '+':
            case '#':
            case '%':
                state_ = State::escape_skip_one;
                return;
            case '7':
                saved_x_ = x_;
                saved_y_ = y_;
                return;
            case '8':
                x_ = saved_x_;
                y_ = saved_y_;
                wrap_pending_ = false;
                return;
            case 'D':
                line_feed();
                return;
            case 'E':
                x_ = 0;
                line_feed();
                return;
            case 'M':
                if (y_ == top_) {
                    scroll_down(top_, bottom_, 1);
                } else if (y_ > 0) {
                    --y_;
                }
                wrap_pending_ = false;
                return;
            case 'c':
                ++activity_.full_clears;
                *this = ScreenModel(w_, h_);
                return;
            case '=':
            case '>':
                return;
            default:
                ++activity_.unknown[std::string("ESC ") + static_cast<char>(b)];
        }
    }

    void csi(unsigned char b) {
        if (b >= '<' && b <= '?' && params_.empty() && marker_ == 0) {
            marker_ = static_cast<char>(b);
            return;
        }
        if (b >= '0' && b <= '9') {
            if (params_.empty()) params_.push_back(-1);
            int& p = params_.back();
            p = (p < 0 ? 0 : p) * 10 + (b - '0');
            return;
        }
        if (b == ';' || b == ':') {
            if (params_.empty()) params_.push_back(-1);
            params_.push_back(-1);
            return;
        }
        if (b >= 0x20 && b <= 0x2F) {
            intermediate_ += static_cast<char>(b);
            return;
        }
        if (b >= 0x40 && b <= 0x7E) {
            state_ = State::ground;
            control(static_cast<char>(b));
            return;
        }
        state_ = State::ground;  // a byte that cannot be in a control sequence
    }

    int param(std::size_t i, int otherwise) const {
        return i < params_.size() && params_[i] > 0 ? params_[i] : otherwise;
    }
    int param0(std::size_t i) const {
        return i < params_.size() && params_[i] >= 0 ? params_[i] : 0;
    }

    void control(char final) {
        const std::string name = std::string(marker_ ? 1 : 0, marker_) + intermediate_ + final;
        if (marker_ == '?' && (final == 'h' || final == 'l')) {
            for (std::size_t i = 0; i < std::max<std::size_t>(params_.size(), 1); ++i) {
                const int mode = param0(i);
                if (mode == 7) {
                    autowrap_ = final == 'h';
                    wrap_pending_ = false;
                } else if (mode == 25) {
                    cursor_visible_ = final == 'h';
                } else {
                    ++activity_.unknown["CSI ?" + std::to_string(mode) + final];
                }
            }
            return;
        }
        if (marker_ != 0 || !intermediate_.empty()) {
            ++activity_.unknown["CSI " + name];
            return;
        }
        wrap_pending_ = final == 'm' ? wrap_pending_ : false;
        switch (final) {
            case 'H':
            case 'f':
                y_ = std::clamp(param(0, 1) - 1, 0, h_ - 1);
                x_ = std::clamp(param(1, 1) - 1, 0, w_ - 1);
                return;
            case 'A':
                y_ = std::max(y_ >= top_ ? top_ : 0, y_ - param(0, 1));
                return;
            case 'B':
                y_ = std::min(y_ <= bottom_ ? bottom_ : h_ - 1, y_ + param(0, 1));
                return;
            case 'C':
                x_ = std::min(w_ - 1, x_ + param(0, 1));
                return;
            case 'D':
                x_ = std::max(0, x_ - param(0, 1));
                return;
            case 'E':
                x_ = 0;
                y_ = std::min(h_ - 1, y_ + param(0, 1));
                return;
            case 'F':
                x_ = 0;
                y_ = std::max(0, y_ - param(0, 1));
                return;
            case 'G':
            case '`':
                x_ = std::clamp(param(0, 1) - 1, 0, w_ - 1);
                return;
            case 'd':
                y_ = std::clamp(param(0, 1) - 1, 0, h_ - 1);
                return;
            case 'J':
                erase_display(param0(0));
                return;
            case 'K':
                erase_line(param0(0));
                return;
            case 'X':
                blank(y_, x_, std::min(w_, x_ + param(0, 1)));
                return;
            case 'r':
                top_ = std::clamp(param(0, 1) - 1, 0, h_ - 1);
                bottom_ = std::clamp(param(1, h_) - 1, 0, h_ - 1);
                if (top_ >= bottom_) {
                    top_ = 0;
                    bottom_ = h_ - 1;
                }
                x_ = y_ = 0;
                return;
            case 'S':
                scroll_up(top_, bottom_, param(0, 1));
                return;
            case 'T':
                scroll_down(top_, bottom_, param(0, 1));
                return;
            case 'L':
                if (y_ >= top_ && y_ <= bottom_) scroll_down(y_, bottom_, param(0, 1));
                x_ = 0;
                return;
            case 'M':
                if (y_ >= top_ && y_ <= bottom_) scroll_up(y_, bottom_, param(0, 1));
                x_ = 0;
                return;
            case '@':
            case 'P': {
                Row& row = rows_[static_cast<std::size_t>(y_)];
                const int n = std::min(param(0, 1), w_ - x_);
                const auto at = row.begin() + x_;
                if (final == '@') {
                    std::rotate(at, row.end() - n, row.end());
                    std::fill(at, at + n, blank_cell());
                } else {
                    std::rotate(at, at + n, row.end());
                    std::fill(row.end() - n, row.end(), blank_cell());
                }
                return;
            }
            case 'm':
                sgr();
                return;
            case 'n':
                if (param0(0) == 6) {
                    replies_ +=
                        "\x1b[" + std::to_string(y_ + 1) + ";" + std::to_string(x_ + 1) + "R";
                } else if (param0(0) == 5) {
                    replies_ += "\x1b[0n";
                }
                return;
            case 'c':
                replies_ += "\x1b[?62;22c";
                return;
            case 's':
                saved_x_ = x_;
                saved_y_ = y_;
                return;
            case 'u':
                x_ = saved_x_;
                y_ = saved_y_;
                return;
            default:
                ++activity_.unknown["CSI " + name];
        }
    }

    // The attribute is kept as the parameters given since the last reset, which
    // is enough to tell cells of different colours apart.
    void sgr() {
        if (params_.empty()) sgr_params_.clear();
        for (std::size_t i = 0; i < params_.size(); ++i) {
            const int p = param0(i);
            if (p == 0) {
                sgr_params_.clear();
            } else {
                sgr_params_ += std::to_string(p) + ";";
            }
        }
        const auto it = std::find(attrs_.begin(), attrs_.end(), sgr_params_);
        attr_ = static_cast<int>(it - attrs_.begin());
        if (it == attrs_.end()) attrs_.push_back(sgr_params_);
    }

    Cell blank_cell() const { return {U' ', attr_}; }

    void print(char32_t ch) {
        if (wrap_pending_) {
            x_ = 0;
            line_feed();
        }
        Cell& cell = rows_[static_cast<std::size_t>(y_)][static_cast<std::size_t>(x_)];
        const Cell now{ch, attr_};
        const long id = ids_[static_cast<std::size_t>(y_)];
        LineActivity& line = activity_.lines[id];
        ++activity_.cells_written;
        ++line.written;
        if (cell == now) {
            ++activity_.cells_resent;
            ++line.resent;
            const bool follows = run_line_ == id && run_x_ == x_ - 1;
            run_length_ = follows ? run_length_ + 1 : 1;
            run_line_ = id;
            run_x_ = x_;
            line.longest_resent_run = std::max(line.longest_resent_run, run_length_);
        }
        cell = now;
        if (x_ < w_ - 1) {
            ++x_;
        } else if (autowrap_) {
            wrap_pending_ = true;
        }
    }

    void line_feed() {
        wrap_pending_ = false;
        if (y_ == bottom_) {
            scroll_up(top_, bottom_, 1);
        } else if (y_ < h_ - 1) {
            ++y_;
        }
    }

    void scroll_up(int top, int bottom, int n) {
        n = std::min(n, bottom - top + 1);
        const auto first = static_cast<std::ptrdiff_t>(top);
        const auto end = static_cast<std::ptrdiff_t>(bottom + 1);
        std::rotate(rows_.begin() + first, rows_.begin() + first + n, rows_.begin() + end);
        std::rotate(ids_.begin() + first, ids_.begin() + first + n, ids_.begin() + end);
        for (int y = bottom - n + 1; y <= bottom; ++y)
            new_line(y);
    }

    void scroll_down(int top, int bottom, int n) {
        n = std::min(n, bottom - top + 1);
        const auto first = static_cast<std::ptrdiff_t>(top);
        const auto end = static_cast<std::ptrdiff_t>(bottom + 1);
        std::rotate(rows_.begin() + first, rows_.begin() + end - n, rows_.begin() + end);
        std::rotate(ids_.begin() + first, ids_.begin() + end - n, ids_.begin() + end);
        for (int y = top; y < top + n; ++y)
            new_line(y);
    }

    void new_line(int y) {
        rows_[static_cast<std::size_t>(y)].assign(static_cast<std::size_t>(w_), blank_cell());
        ids_[static_cast<std::size_t>(y)] = next_id_++;
    }

    void blank(int y, int from, int to) {
        Row& row = rows_[static_cast<std::size_t>(y)];
        std::fill(row.begin() + from, row.begin() + to, blank_cell());
    }

    void erase_line(int mode) {
        if (mode == 0) blank(y_, x_, w_);
        if (mode == 1) blank(y_, 0, x_ + 1);
        if (mode == 2) blank(y_, 0, w_);
    }

    void erase_display(int mode) {
        if (mode >= 2 || (mode == 0 && x_ == 0 && y_ == 0)) ++activity_.full_clears;
        if (mode == 0) {
            erase_line(0);
            for (int y = y_ + 1; y < h_; ++y)
                blank(y, 0, w_);
        } else if (mode == 1) {
            for (int y = 0; y < y_; ++y)
                blank(y, 0, w_);
            erase_line(1);
        } else {
            for (int y = 0; y < h_; ++y)
                blank(y, 0, w_);
        }
    }

    int w_;
    int h_;
    std::vector<Row> rows_;
    std::vector<long> ids_;
    long next_id_ = 0;
    int x_ = 0;
    int y_ = 0;
    int top_ = 0;
    int bottom_;
    int saved_x_ = 0;
    int saved_y_ = 0;
    bool wrap_pending_ = false;
    bool autowrap_ = true;
    bool cursor_visible_ = true;
    int attr_ = 0;
    std::string sgr_params_;
    std::vector<std::string> attrs_;
    State state_ = State::ground;
    std::vector<int> params_;
    char marker_ = 0;
    std::string intermediate_;
    char32_t utf8_ = 0;
    int utf8_left_ = 0;
    std::string replies_;
    Activity activity_;
    long run_line_ = -1;  // the last cell written with what it showed
    int run_x_ = -1;
    int run_length_ = 0;
};

// The cells whose shown character changed from `before` to `after`, row by row
// of the lines on the screen at the end; a line that came in by scrolling is
// held against a blank row.
struct Change {
    int cells = 0;
    int rows = 0;
};

Change change_between(const Snapshot& before, const Snapshot& after) {
    std::map<long, const Row*> old;
    for (std::size_t y = 0; y < before.rows.size(); ++y)
        old[before.ids[y]] = &before.rows[y];
    Change c;
    for (std::size_t y = 0; y < after.rows.size(); ++y) {
        const Row blank(after.rows[y].size());
        const auto it = old.find(after.ids[y]);
        const Row& was = it == old.end() ? blank : *it->second;
        int cells = 0;
        for (std::size_t x = 0; x < was.size(); ++x)
            cells += was[x] == after.rows[y][x] ? 0 : 1;
        c.cells += cells;
        c.rows += cells > 0 ? 1 : 0;
    }
    return c;
}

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

const std::string help_prompt =
    " Tecle A ou a para ir a pagina de ajuda ou qualquer para continuar";
const std::string mix_prompt = "  Numero de ordem do traco do concreto=?";
const std::string volume_prompt = "  Volume de concreto: Vc(m^3)=?";
const std::string continue_prompt =
    " Informe se para (qualquer caractere) ou continua calculando (C ou c):?";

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
