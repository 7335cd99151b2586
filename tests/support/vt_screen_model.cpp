// Map of this file: feeding bytes, the parser's states (ground, escape, control
// sequence), the actions on the cells, and the change between two snapshots.
#include "vt_screen_model.h"

#include <algorithm>
#include <utility>

namespace testing_support {

VtScreenModel::VtScreenModel(int width, int height) : w_(width), h_(height), bottom_(height - 1) {
    rows_.assign(static_cast<std::size_t>(h_), Row(static_cast<std::size_t>(w_)));
    for (int y = 0; y < h_; ++y)
        ids_.push_back(next_id_++);
    attrs_.push_back("");
}

void VtScreenModel::feed(std::string_view bytes) {
    activity_.bytes += bytes.size();
    for (char c : bytes)
        step(static_cast<unsigned char>(c));
}

Activity VtScreenModel::take_activity() {
    run_line_ = -1;
    return std::exchange(activity_, Activity());
}

std::string VtScreenModel::row_text(int y) const {
    std::string s;
    for (const Cell& c : rows_[static_cast<std::size_t>(y)])
        append_utf8(s, c.ch);
    const std::size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

std::vector<std::string> VtScreenModel::rows_text() const {
    std::vector<std::string> rows;
    for (int y = 0; y < h_; ++y)
        rows.push_back(row_text(y));
    return rows;
}

void VtScreenModel::seen(const std::string& name) {
    if (std::find(controls_seen_.begin(), controls_seen_.end(), name) == controls_seen_.end()) {
        controls_seen_.push_back(name);
    }
}

void VtScreenModel::append_utf8(std::string& s, char32_t c) {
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

void VtScreenModel::step(unsigned char b) {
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

void VtScreenModel::ground(unsigned char b) {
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
    if ((b < 0x20 && b != 0x1B) || b == 0x7F) seen("C0 " + std::to_string(b));
    switch (b) {
        case 0x07:
            ++bells_;
            return;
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

void VtScreenModel::escape(unsigned char b) {
    state_ = State::ground;
    if (b != '[') seen(std::string("ESC ") + static_cast<char>(b));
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
        case 'c': {
            // A reset clears the screen, not what has been counted of it.
            VtScreenModel fresh(w_, h_);
            std::swap(fresh.activity_, activity_);
            std::swap(fresh.bells_, bells_);
            std::swap(fresh.cursor_queries_, cursor_queries_);
            std::swap(fresh.scrollback_, scrollback_);
            std::swap(fresh.controls_seen_, controls_seen_);
            fresh.answer_queries = answer_queries;
            *this = std::move(fresh);
            ++activity_.full_clears;
            return;
        }
        case '=':
        case '>':
            return;
        default:
            ++activity_.unknown[std::string("ESC ") + static_cast<char>(b)];
    }
}

void VtScreenModel::csi(unsigned char b) {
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

void VtScreenModel::control(char final) {
    const std::string name = std::string(marker_ ? 1 : 0, marker_) + intermediate_ + final;
    if (marker_ != 0) {
        std::string all;
        for (std::size_t i = 0; i < params_.size(); ++i) {
            if (i > 0) all += ';';
            all += std::to_string(param0(i));
        }
        seen(std::string("CSI ") + marker_ + all + intermediate_ + final);
    } else if ((final == 'J' || final == 'K' || final == 'n') && param0(0) != 0) {
        seen("CSI " + std::to_string(param0(0)) + intermediate_ + final);
    } else {
        seen("CSI " + name);
    }
    if (marker_ == '?' && (final == 'h' || final == 'l')) {
        for (std::size_t i = 0; i < std::max<std::size_t>(params_.size(), 1); ++i) {
            const int mode = param0(i);
            if (mode == 7) {
                autowrap_ = final == 'h';
                wrap_pending_ = false;
            } else if (mode == 25) {
                cursor_visible_ = final == 'h';
            } else if (mode == 2004) {
                pastes_marked_ = final == 'h';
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
            if (param0(0) == 6) ++cursor_queries_;
            if (!answer_queries) return;
            if (param0(0) == 6) {
                replies_ += std::exchange(sent_before_report, std::string());
                replies_ += "\x1b[" + std::to_string(y_ + 1) + ";" + std::to_string(x_ + 1) + "R";
            } else if (param0(0) == 5) {
                replies_ += "\x1b[0n";
            }
            return;
        case 'c':
            if (answer_queries) replies_ += "\x1b[?62;22c";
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

void VtScreenModel::sgr() {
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

void VtScreenModel::print(char32_t ch) {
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

void VtScreenModel::line_feed() {
    wrap_pending_ = false;
    if (y_ == bottom_) {
        if (top_ == 0 && bottom_ == h_ - 1) scrollback_.push_back(row_text(0));
        scroll_up(top_, bottom_, 1);
    } else if (y_ < h_ - 1) {
        ++y_;
    }
}

void VtScreenModel::scroll_up(int top, int bottom, int n) {
    n = std::min(n, bottom - top + 1);
    const auto first = static_cast<std::ptrdiff_t>(top);
    const auto end = static_cast<std::ptrdiff_t>(bottom + 1);
    std::rotate(rows_.begin() + first, rows_.begin() + first + n, rows_.begin() + end);
    std::rotate(ids_.begin() + first, ids_.begin() + first + n, ids_.begin() + end);
    for (int y = bottom - n + 1; y <= bottom; ++y)
        new_line(y);
}

void VtScreenModel::scroll_down(int top, int bottom, int n) {
    n = std::min(n, bottom - top + 1);
    const auto first = static_cast<std::ptrdiff_t>(top);
    const auto end = static_cast<std::ptrdiff_t>(bottom + 1);
    std::rotate(rows_.begin() + first, rows_.begin() + end - n, rows_.begin() + end);
    std::rotate(ids_.begin() + first, ids_.begin() + end - n, ids_.begin() + end);
    for (int y = top; y < top + n; ++y)
        new_line(y);
}

void VtScreenModel::new_line(int y) {
    rows_[static_cast<std::size_t>(y)].assign(static_cast<std::size_t>(w_), blank_cell());
    ids_[static_cast<std::size_t>(y)] = next_id_++;
}

void VtScreenModel::blank(int y, int from, int to) {
    Row& row = rows_[static_cast<std::size_t>(y)];
    std::fill(row.begin() + from, row.begin() + to, blank_cell());
}

void VtScreenModel::erase_line(int mode) {
    if (mode == 0) blank(y_, x_, w_);
    if (mode == 1) blank(y_, 0, x_ + 1);
    if (mode == 2) blank(y_, 0, w_);
}

void VtScreenModel::erase_display(int mode) {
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

}  // namespace testing_support
