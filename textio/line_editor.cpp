// Map of this file: the cursor cell and its moves across row ends, then the
// editor's key loop with insertion and deletion, which rewrite only the cells
// from the insertion index to the end of the text.
#include "line_editor.h"

#include <algorithm>
#include <string_view>

#include "text_codes.h"

namespace textio {

namespace {

struct Cell {
    int row = 1;
    int column = 1;
};

int floor_div(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

class LineEditor {
  public:
    LineEditor(TextServices& s, std::string_view lead) : s_(s), lead_(lead) { take_view(); }

    std::string run() {
        // A prompt that filled the last cell leaves a pending scroll; carry it
        // out so typing starts on a fresh row instead of over the prompt.
        if (s_.writer.pending_scroll) console_write(writer_target(s_), nullptr, 0, true);
        CursorInfo info;
        const bool was_visible = !s_.ops.get_cursor_info(s_.console.output, info) || info.visible;
        set_cursor(s_, 0, 0, CursorVisibility::shown);
        note_line_start();
        // A resize while no key comes is followed at once, not at the next key.
        const auto waiting = [this] {
            if (!follow_window()) return;
            set_cursor(s_, 0, 0, CursorVisibility::shown);
            note_line_start();
        };
        for (;;) {
            const KeyCode code = s_.keys.take_key(waiting);
            follow_window();
            read_cell();
            act(code);
            set_cursor(s_, 0, 0, CursorVisibility::shown);
            note_line_start();
            if (code == carriage_return_byte || code == line_feed_byte) break;
        }
        read_cell();
        move_cursor_by(n() - i_);
        set_cursor(s_, 0, 0, was_visible ? CursorVisibility::shown : CursorVisibility::hidden);
        return text_;
    }

  private:
    int n() const { return static_cast<int>(text_.size()); }

    // The width and height of the text view that the writer and set_cursor
    // use at this moment (80 by 25 when output is no console).
    void take_view() {
        if (!console_present(s_.writer)) return;
        const ScreenArea& a = s_.writer.area;
        width_ = a.right - a.left + 1;
        height_ = text_view_rows(s_.writer);
    }

    bool read_cursor(Coord& at) {
        ScreenBufferInfo info;
        if (!s_.ops.get_screen_buffer_info(s_.console.output, info)) return false;
        at = info.cursor;
        return true;
    }

    void read_cell() {
        Coord at;
        if (!read_cursor(at)) return;
        const ScreenArea& a = s_.writer.area;
        cell_ = {at.y - a.top + 1, at.x - a.left + 1};
    }

    // Where index 0 of the line stands in the buffer, worked out from the
    // cursor, which stands at index i at the end of every turn.
    void note_line_start() {
        if (!read_cursor(cursor_at_end_)) return;
        const ScreenArea& a = s_.writer.area;
        const Cell at{cursor_at_end_.y - a.top + 1, cursor_at_end_.x - a.left + 1};
        const Cell start = moved(at, -i_);
        line_start_ = {static_cast<int16_t>(a.left + start.column - 1),
                       static_cast<int16_t>(a.top + start.row - 1)};
        // The lead counts only where it began a row, as a prompt after a line
        // end does; then it is laid out again with the line.
        const Cell lead_start = moved(start, -static_cast<int>(lead_.size()));
        lead_known_ = lead_start.column == 1;
    }

    // The window may have changed while the editor waited for the key: the
    // text view is read again, and a new width lays the lead and the line out
    // again from the lead's first cell, as they would have been written at that
    // width; the cells past a narrower edge are gone, so the lead is written
    // too, all of it: rows of it that a window too small for it scrolled off
    // come back from the top row once the window holds them again. Whether the
    // line was laid out again.
    bool follow_window() {
        if (!console_present(s_.writer)) return false;
        read_screen_area(writer_target(s_));
        const int old_width = width_;
        take_view();
        if (width_ == old_width || (n() == 0 && !lead_known_)) return false;
        Coord now;
        if (!read_cursor(now)) return false;
        const ScreenArea& a = s_.writer.area;
        // Index 0's place in the old layout, from the text view's top row and
        // the row's first column; its row may lie above the top.
        const int start_x = line_start_.x - a.left;
        const int start_y = line_start_.y + (now.y - cursor_at_end_.y) - a.top;
        // The old layout's rows, from the lead's first to the text's last.
        const int lead_rows =
            lead_known_ ? (static_cast<int>(lead_.size()) - start_x + old_width - 1) / old_width
                        : 0;
        const int old_last = start_y + (start_x + std::max(n(), 1) - 1) / old_width;
        std::string_view lead;
        int x = std::min(start_x, width_ - 1);
        int y = start_y;
        if (lead_known_) {
            lead = lead_;
            x = 0;
            y = std::max(0, start_y - lead_rows);
        } else if (y < 0) {
            x = 0;
            y = 0;
        }
        if (x < 0 || y >= height_) return false;
        const int lead_n = static_cast<int>(lead.size());
        // Blanks over what the old layout covered past the new one's end.
        const int blanks = std::max(
            0, (std::min(old_last, height_ - 1) + 1) * width_ - (y * width_ + x + lead_n + n()));
        set_cursor(s_, y + 1, x + 1, CursorVisibility::hidden);
        std::string line(lead);
        line += text_;
        line.append(static_cast<std::size_t>(blanks), ' ');
        echo(line);
        read_cell();
        // A write that filled the text view's last cell holds its scroll.
        if (s_.writer.pending_scroll) cell_ = moved(cell_, 1);
        move_cursor_by(-(n() + blanks - i_));
        return true;
    }

    Cell moved(Cell from, int k) const {
        const int p = from.column - 1 + k;
        return {from.row + floor_div(p, width_), p - floor_div(p, width_) * width_ + 1};
    }

    void move_cursor_by(int k) {
        const Cell target = moved(cell_, k);
        if (target.row == height_ + 1 && target.column == 1) {
            set_cursor(s_, height_, width_, CursorVisibility::unchanged);
            console_write(writer_target(s_), reinterpret_cast<const uint8_t*>("\r\n"), 2, false);
        } else {
            set_cursor(s_, target.row, target.column, CursorVisibility::unchanged);
        }
        cell_ = target;
    }

    void echo(std::string_view bytes) {
        console_write(writer_target(s_), reinterpret_cast<const uint8_t*>(bytes.data()),
                      static_cast<int32_t>(bytes.size()), false);
    }

    void insert(std::string_view bytes) {
        set_cursor(s_, 0, 0, CursorVisibility::hidden);
        const Cell start = cell_;
        const int m = static_cast<int>(bytes.size());
        const bool at_end = i_ == n();
        text_.insert(static_cast<std::size_t>(i_), bytes);
        const int h = n();
        echo(std::string_view(text_).substr(static_cast<std::size_t>(i_)));
        if (!at_end) {
            const Cell after_text = moved(start, h - i_);
            if (after_text.row > height_ + 1 ||
                (after_text.row == height_ + 1 && after_text.column > 1)) {
                // The echo scrolled: step back from where it left the cursor.
                read_cell();
                move_cursor_by(-(h - i_ - m));
                i_ += m;
                return;
            }
        }
        cell_ = start;
        move_cursor_by(m);
        i_ += m;
    }

    void erase(int d) {
        set_cursor(s_, 0, 0, CursorVisibility::hidden);
        const Cell remembered = cell_;
        text_.erase(static_cast<std::size_t>(i_), static_cast<std::size_t>(d));
        std::string tail = text_.substr(static_cast<std::size_t>(i_));
        tail.append(static_cast<std::size_t>(d), ' ');
        echo(tail);
        set_cursor(s_, remembered.row, remembered.column, CursorVisibility::unchanged);
        cell_ = remembered;
    }

    void act(KeyCode code) {
        switch (code) {
            case backspace_byte:
                if (i_ > 0) {
                    move_cursor_by(-1);
                    --i_;
                    erase(1);
                }
                return;
            case tab_byte:
                insert(std::string(static_cast<std::size_t>(8 - i_ % 8), ' '));
                return;
            case escape_byte:
                move_cursor_by(-i_);
                i_ = 0;
                if (n() > 0) erase(n());
                return;
            case key_home:
                move_cursor_by(-i_);
                i_ = 0;
                return;
            case key_end:
                move_cursor_by(n() - i_);
                i_ = n();
                return;
            case key_left:
                if (i_ > 0) {
                    move_cursor_by(-1);
                    --i_;
                }
                return;
            case key_right:
                if (i_ < n()) {
                    move_cursor_by(1);
                    ++i_;
                }
                return;
            case key_up:
                if (i_ >= width_) {
                    move_cursor_by(-width_);
                    i_ -= width_;
                }
                return;
            case key_down:
                if (i_ + width_ <= n()) {
                    move_cursor_by(width_);
                    i_ += width_;
                }
                return;
            case key_delete:
                if (i_ == n()) {
                    s_.ops.beep(bell_frequency, bell_duration_ms);
                } else {
                    erase(1);
                }
                return;
            default:
                if (code >= 32 && code <= 255) insert(std::string(1, static_cast<char>(code)));
                return;
        }
    }

    TextServices& s_;
    const std::string lead_;  // what was written on the rows before the line
    bool lead_known_ = false;
    int width_ = 80;
    int height_ = 25;
    std::string text_;
    int i_ = 0;
    Cell cell_;
    Coord line_start_;     // index 0's cell in the buffer, at the end of the last turn
    Coord cursor_at_end_;  // the cursor then
};

}  // namespace

void set_cursor(TextServices& s, int row, int column, CursorVisibility visibility) {
    const ConsoleHandle out = s.console.output;
    const ScreenArea& a = s.writer.area;
    const int width = a.right - a.left + 1;
    ScreenBufferInfo info;
    const bool known = s.ops.get_screen_buffer_info(out, info);
    const Coord current = known ? info.cursor : Coord{a.left, a.top};
    const int r = row != 0 ? row : current.y - a.top + 1;
    const int c = column != 0 ? column : current.x - a.left + 1;
    if (r < 1 || r > text_view_rows(s.writer) || c < 1 || c > width) {
        s.ops.set_cursor_position(out, current);
    } else {
        s.ops.set_cursor_position(
            out, {static_cast<int16_t>(a.left + c - 1), static_cast<int16_t>(a.top + r - 1)});
        if (column != 0) s.console.column.column = static_cast<uint32_t>(column - 1);
    }
    if (visibility != CursorVisibility::unchanged) {
        CursorInfo cursor;
        if (s.ops.get_cursor_info(out, cursor)) {
            cursor.visible = visibility == CursorVisibility::shown;
            s.ops.set_cursor_info(out, cursor);
        }
    }
    s.writer.pending_scroll = false;
}

std::string edit_line(TextServices& s, std::string_view lead) {
    return LineEditor(s, lead).run();
}

}  // namespace textio
