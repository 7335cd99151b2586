// A VT terminal's screen, enough of one to read what a program sends it: the
// cells and their colours, the cursor, autowrap and cursor visibility,
// scrolling regions, erases, and answers to cursor-position queries. Each row
// carries the identity of the line on it, which moves with the line when the
// screen scrolls, so a measurement can tell new text from text that scrolled.
// Sequences it does not act on are counted; every control it is sent is named
// in controls_seen(), so a test can hold a program to a set of them.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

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

class VtScreenModel {
  public:
    VtScreenModel(int width, int height);

    void feed(std::string_view bytes);

    // Answers to the terminal's queries, to be written back to the program.
    std::string take_replies() { return std::exchange(replies_, std::string()); }
    Activity take_activity();

    Snapshot snapshot() const { return {rows_, ids_, x_, y_}; }
    int cursor_x() const { return x_; }
    int cursor_y() const { return y_; }
    bool autowrap() const { return autowrap_; }
    bool cursor_visible() const { return cursor_visible_; }
    // Whether pastes are marked (bracketed paste, mode 2004).
    bool pastes_marked() const { return pastes_marked_; }

    // The row as UTF-8, its trailing blanks cut.
    std::string row_text(int y) const;
    std::vector<std::string> rows_text() const;

    // Everything the screen has been sent, counted since it was made.
    int bells() const { return bells_; }
    int cursor_queries() const { return cursor_queries_; }
    // The rows that scrolled off the top of the whole screen, oldest first.
    const std::vector<std::string>& scrollback() const { return scrollback_; }
    // Each control byte, escape and control sequence by name ("C0 13", "ESC 7",
    // "CSI H", "CSI ?25l", "CSI 2J"), in the order first seen.
    const std::vector<std::string>& controls_seen() const { return controls_seen_; }

    // Whether queries are answered (a terminal that does not answer them), and
    // keys "typed" just ahead of the next cursor report.
    bool answer_queries = true;
    std::string sent_before_report;

  private:
    enum class State { ground, escape, escape_skip_one, csi, string, string_escape };

    static void append_utf8(std::string& s, char32_t c);

    void step(unsigned char b);

    void ground(unsigned char b);

    void escape(unsigned char b);

    void csi(unsigned char b);

    int param(std::size_t i, int otherwise) const {
        return i < params_.size() && params_[i] > 0 ? params_[i] : otherwise;
    }
    int param0(std::size_t i) const {
        return i < params_.size() && params_[i] >= 0 ? params_[i] : 0;
    }

    void control(char final);

    // The attribute is kept as the parameters given since the last reset, which
    // is enough to tell cells of different colours apart.
    void sgr();

    Cell blank_cell() const { return {U' ', attr_}; }

    void print(char32_t ch);

    void line_feed();

    void scroll_up(int top, int bottom, int n);

    void scroll_down(int top, int bottom, int n);

    void new_line(int y);

    void blank(int y, int from, int to);

    void erase_line(int mode);

    void erase_display(int mode);
    void seen(const std::string& name);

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
    bool pastes_marked_ = false;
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
    int bells_ = 0;
    int cursor_queries_ = 0;
    std::vector<std::string> scrollback_;
    std::vector<std::string> controls_seen_;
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

Change change_between(const Snapshot& before, const Snapshot& after);

}  // namespace testing_support
