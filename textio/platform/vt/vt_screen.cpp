// Map of this file: the console's side (cells, fills, the scroll), then the
// rendering: rows, the erase of the blank rest, cell output, colours, cursor
// moves and the terminal's own scroll.
#include "vt_screen.h"

#include <algorithm>
#include <cstdlib>

#include "console_rules.h"
#include "cp850_glyphs.h"

namespace textio {
namespace {

using Cell = VtScreen::Cell;
constexpr uint16_t plain_attr = VtScreen::plain_attr;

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

}  // namespace

bool VtScreen::resize(int width, int height) {
    if (width == width_ && height == height_ && !wanted_.empty()) return false;
    width_ = width;
    height_ = height;
    wanted_.assign(static_cast<size_t>(width * height), Cell{});
    shown_.assign(wanted_.size(), Cell{});
    dirty_.assign(static_cast<size_t>(height), false);
    tx_known_ = ty_known_ = false;
    return true;
}

void VtScreen::resize_and_redraw(int width, int height, int rows_up) {
    std::vector<Cell> cells(static_cast<size_t>(width * height), Cell{' ', true, plain_attr});
    for (int y = 0; y < std::min(height, height_ - rows_up); ++y) {
        for (int x = 0; x < std::min(width, width_); ++x) {
            const Cell& c = wanted(x, y + rows_up);
            cells[static_cast<size_t>(y * width + x)] = c.known ? c : Cell{' ', true, c.attr};
        }
    }
    width_ = width;
    height_ = height;
    wanted_ = std::move(cells);
    shown_.assign(wanted_.size(), Cell{});
    dirty_.assign(static_cast<size_t>(height), true);
    tx_known_ = ty_known_ = false;
    held_ = false;
}

// ---- The console's side ----------------------------------------------------

void VtScreen::write_row(const CharCell* cells, int count, Coord at) {
    const int n = std::min<int>(count, width_ - at.x);
    for (int i = 0; i < n; ++i)
        wanted_cell(at.x + i, at.y) = {cells[i].ch, true, cells[i].attr};
    dirty_[static_cast<size_t>(at.y)] = true;
}

template <typename Change>
uint32_t VtScreen::for_run(uint32_t count, Coord at, Change change) {
    size_t i = index(at.x, at.y);
    const size_t end = std::min(wanted_.size(), i + count);
    for (; i < end; ++i) {
        change(wanted_[i]);
        dirty_[i / static_cast<size_t>(width_)] = true;
    }
    return static_cast<uint32_t>(end - index(at.x, at.y));
}

uint32_t VtScreen::fill_attribute(uint16_t attr, uint32_t count, Coord at) {
    return for_run(count, at, [&](Cell& c) { c.attr = attr; });
}

uint32_t VtScreen::fill_character(uint8_t ch, uint32_t count, Coord at) {
    return for_run(count, at, [&](Cell& c) {
        c.ch = ch;
        c.known = true;
    });
}

bool VtScreen::scroll(SmallRect source, Coord dest, CharCell fill, bool line_feed_keeps_column) {
    const std::optional<ScrollMove> m = clip_scroll(source, dest, width_, height_);
    if (!m) return false;
    // Whole rows moving up are scrolled on the terminal itself; anything else
    // is drawn from the result.
    const int band_top = std::max(m->top + m->dy, 0);
    if (!held_ && m->left == 0 && m->right == width_ - 1 && m->dx == 0 && m->dy < 0 &&
        -m->dy < m->bottom - band_top + 1) {
        scroll_rows_up(band_top, m->bottom, -m->dy, line_feed_keeps_column);
    }
    // The console's own result, which the rendering then makes true.
    apply_scroll(wanted_, width_, height_, *m, Cell{fill.ch, true, fill.attr},
                 [&](int y) { dirty_[static_cast<size_t>(y)] = true; });
    return true;
}

void VtScreen::forget() {
    std::fill(wanted_.begin(), wanted_.end(), Cell{});
    std::fill(shown_.begin(), shown_.end(), Cell{});
    std::fill(dirty_.begin(), dirty_.end(), false);
    tx_known_ = ty_known_ = false;
}

void VtScreen::terminal_reset() {
    modes_sent_ = false;
    visible_ = true;
    sgr_ = plain_attr;
    resize_and_redraw(width_, height_, 0);
}

void VtScreen::set_terminal_cursor(Coord at) {
    tx_ = at.x;
    ty_ = at.y;
    tx_known_ = ty_known_ = true;
}

// ---- Output ----------------------------------------------------------------

std::string& VtScreen::out() {
    if (!modes_sent_ && !finished_) {
        // Autowrap off for the whole run: writing the bottom-right cell must not
        // scroll the screen.
        out_ += "\x1b[?7l";
        if (paste_marks_) out_ += "\x1b[?2004h";
        modes_sent_ = true;
    }
    return out_;
}

void VtScreen::present(std::optional<Coord> cursor, bool visible, std::string_view tail) {
    if (held_) {
        out_ += tail;
        return;
    }
    render();
    if (cursor) move_to(cursor->x, cursor->y);
    if (visible_ != visible) {
        out() += visible ? "\x1b[?25h" : "\x1b[?25l";
        visible_ = visible;
    }
    if (!tail.empty()) out() += tail;
}

void VtScreen::finish(std::optional<Coord> cursor) {
    if (held_) {
        // Nothing of the screen goes to a terminal that cannot show it: only
        // its modes are given back.
        held_ = false;
        forget();
        cursor.reset();
    }
    finished_ = true;
    present(cursor, true, !modes_sent_ ? "" : paste_marks_ ? "\x1b[?7h\x1b[?2004l" : "\x1b[?7h");
    modes_sent_ = false;
}

void VtScreen::render() {
    if (std::find(dirty_.begin(), dirty_.end(), true) == dirty_.end()) return;
    erase_below();
    for (int y = 0; y < height_; ++y) {
        if (!dirty_[static_cast<size_t>(y)]) continue;
        render_row(y);
        dirty_[static_cast<size_t>(y)] = false;
    }
}
// When every row from some row down is to be blank, one erase does them all.
void VtScreen::erase_below() {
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

void VtScreen::render_row(int y) {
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

void VtScreen::put_cell(int x, int y) {
    const Cell& c = wanted(x, y);
    set_sgr(c.attr);
    out() += cp850_cell_text(c.ch, utf8_);
    shown_cell(x, y) = c;
    // With autowrap off the cursor stays in the last column; treat it as unknown
    // there, which also covers a terminal that wraps after all.
    tx_ = x + 1;
    tx_known_ = tx_ < width_;
}

void VtScreen::set_sgr(uint16_t attr) {
    if (attr == sgr_) return;
    out() += attr == plain_attr ? std::string("\x1b[m") : sgr_for(attr);
    sgr_ = attr;
}

void VtScreen::move_to(int x, int y) {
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
void VtScreen::scroll_rows_up(int top, int bottom, int n, bool line_feed_keeps_column) {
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
        if (!line_feed_keeps_column) tx_known_ = false;
    } else {
        out() += "\x1b[r";
        tx_ = ty_ = 0;
        tx_known_ = ty_known_ = true;
    }
    const auto row = [&](int y) { return shown_.begin() + static_cast<ptrdiff_t>(y * width_); };
    std::move(row(top + n), row(bottom + 1), row(top));
    std::fill(row(bottom + 1 - n), row(bottom + 1), Cell{' ', true, plain_attr});
    std::fill(dirty_.begin() + top, dirty_.begin() + bottom + 1, true);
}

}  // namespace textio
