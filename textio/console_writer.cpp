// Map of this file: the write of one run (snapshot, pending scroll, bytes,
// settling the end, cursor, window), the collected cells written out row
// segment by row segment, scrolling in whole-window and sub-area mode, and
// clearing the screen.
#include "console_writer.h"

#include <algorithm>
#include <array>

#include "text_codes.h"

namespace textio {

namespace {

constexpr uint8_t blank = ' ';

// One write in progress: the text view, the snapshot and the cursor as the
// collected cells will move it.
class WriteRun {
  public:
    explicit WriteRun(const WriterTarget& to) : to_(to), w_(to.writer), h_(to.output) {
        const ScreenArea& a = w_.area;
        left_ = a.left;
        right_ = a.right;
        first_ = a.top;
        last_ = static_cast<int16_t>(a.top + text_view_rows(w_) - 1);
        start_first_ = first_;
        ScreenBufferInfo info;
        if (to.ops.get_screen_buffer_info(h_, info)) {
            width_ = info.size.x;
            height_ = info.size.y;
            attr_ = info.attr;
            x_ = info.cursor.x;
            y_ = info.cursor.y;
            // A buffer made shorter since the screen area was read (a terminal
            // resized smaller) has no rows below its end; scroll in those it has.
            if (last_ > height_ - 1) last_ = static_cast<int16_t>(height_ - 1);
        } else {
            // The fallback size is no buffer's: the text view stays where the
            // screen area puts it.
            x_ = left_;
            y_ = first_;
        }
        whole_window_ = first_ == a.top && last_ == a.bottom;
    }

    void run(const uint8_t* bytes, int32_t count) {
        if (w_.pending_scroll) {
            w_.pending_scroll = false;
            x_ = left_;
            ++y_;
            if (y_ > last_) scroll(y_ - last_);
        }
        bool ended_with_move = false;
        for (int32_t k = 0; k < count; ++k) {
            const uint8_t b = bytes[k];
            ended_with_move = true;
            switch (b) {
                case bell_byte:
                    to_.ops.beep(bell_frequency, bell_duration_ms);
                    ended_with_move = false;
                    break;
                case backspace_byte:
                    write_out();
                    if (x_ > left_) --x_;
                    break;
                case tab_byte: {
                    const int x = (x_ - left_ + pending_) % view_width();
                    collect(blank, (x + 8) / 8 * 8 - x);
                    ended_with_move = false;
                    break;
                }
                case line_feed_byte:
                    write_out();
                    x_ = left_;
                    ++y_;
                    break;
                case carriage_return_byte:
                    write_out();
                    x_ = left_;
                    break;
                default:
                    collect(b, 1);
                    ended_with_move = false;
                    break;
            }
        }
        write_out();
        if (ended_with_move && y_ > last_) scroll(y_ - last_);
        settle_end();
    }

    void settle_end() {
        if (x_ == left_ && y_ == last_ + 1) {
            w_.pending_scroll = true;
            x_ = right_;
            y_ = last_;
        } else if (y_ > last_) {
            scroll(y_ - last_);
        }
        to_.ops.set_cursor_position(h_, {x_, y_});
        if (whole_window_ && first_ != start_first_) {
            to_.ops.set_window_info(h_, {left_, first_, right_, last_});
        }
        read_screen_area(to_);
    }

  private:
    int view_width() const { return right_ - left_ + 1; }

    void collect(uint8_t byte, int count) {
        if (pending_ > 0 && pending_ + count > static_cast<int>(cells_.size())) write_out();
        for (int k = 0; k < count; ++k)
            cells_[static_cast<size_t>(pending_++)] = {byte, attr_};
    }

    void write_out() {
        int at = 0;
        while (at < pending_) {
            if (y_ > last_) scroll(y_ - last_);
            const int segment = std::min(pending_ - at, right_ - x_ + 1);
            if (segment <= 0 ||
                !to_.ops.write_output_row(h_, cells_.data() + at, static_cast<int16_t>(segment),
                                          {x_, y_})) {
                break;
            }
            at += segment;
            x_ = static_cast<int16_t>(x_ + segment);
            if (x_ > right_) {
                x_ = left_;
                ++y_;
            }
        }
        pending_ = 0;
    }

    void blank_rows(int16_t from, int16_t to) {
        const auto cells = static_cast<uint32_t>(view_width());
        for (int16_t row = from; row <= to; ++row) {
            uint32_t written = 0;
            to_.ops.fill_attribute(h_, attr_, cells, {left_, row}, written);
            to_.ops.fill_character(h_, blank, cells, {left_, row}, written);
        }
    }

    void scroll(int n) {
        const int view_rows = last_ - first_ + 1;
        if (whole_window_) {
            const int below = height_ - 1 - last_;
            if (below > 0) {
                const int k = std::min(n, below);
                first_ = static_cast<int16_t>(first_ + k);
                last_ = static_cast<int16_t>(last_ + k);
                n -= k;
            }
            if (n > 0 && n < height_) {
                const SmallRect source{0, static_cast<int16_t>(n), static_cast<int16_t>(width_ - 1),
                                       static_cast<int16_t>(height_ - 1)};
                to_.ops.scroll_buffer(h_, source, {0, 0}, {blank, attr_});
            } else if (n > 0) {
                blank_rows(first_, last_);
            }
        } else if (n < view_rows) {
            const SmallRect source{left_, static_cast<int16_t>(first_ + n), right_, last_};
            to_.ops.scroll_buffer(h_, source, {left_, first_}, {blank, attr_});
        } else {
            blank_rows(first_, last_);
        }
        y_ = last_;
    }

    const WriterTarget& to_;
    ConsoleWriter& w_;
    ConsoleHandle h_;
    int16_t left_ = 0, right_ = 0, first_ = 0, last_ = 0, start_first_ = 0;
    bool whole_window_ = true;
    int16_t width_ = 80, height_ = 25;
    uint16_t attr_ = 7;
    int16_t x_ = 0, y_ = 0;
    std::array<CharCell, 1024> cells_;
    int pending_ = 0;
};

}  // namespace

bool console_present(const ConsoleWriter& w) {
    return w.area.left != w.area.right && w.area.top != w.area.bottom;
}

int16_t text_view_rows(const ConsoleWriter& w) {
    if (!console_present(w)) return w.view_height;
    return std::min<int16_t>(w.view_height, static_cast<int16_t>(w.area.bottom - w.area.top + 1));
}

void read_screen_area(const WriterTarget& to) {
    ScreenBufferInfo info;
    if (!to.ops.get_screen_buffer_info(to.output, info)) {
        to.writer.area = {};
        return;
    }
    to.writer.area = {0, info.window.top, static_cast<int16_t>(info.size.x - 1),
                      info.window.bottom};
}

void console_write(const WriterTarget& to, const uint8_t* bytes, int32_t count, bool settle) {
    if (count <= 0 && !settle) return;
    if (!console_present(to.writer)) {
        if (count > 0) {
            // Standard output is no console: the plain path, the same write
            // that the print operations use. Set-up fetched it when no console
            // was present then; a console that has gone since fetches it here.
            if (to.plain.write_once == nullptr) to.plain = to.ops.plain_write(to.output);
            if (to.plain.write_once != nullptr) {
                to.plain.write_all(reinterpret_cast<const char*>(bytes),
                                   static_cast<std::size_t>(count));
            }
        }
        return;
    }
    WriteRun(to).run(bytes, count > 0 ? count : 0);
}

void clear_text_view(const WriterTarget& to) {
    if (!console_present(to.writer)) return;
    const ScreenArea& a = to.writer.area;
    ScreenBufferInfo info;
    const uint16_t attr = to.ops.get_screen_buffer_info(to.output, info) ? info.attr : 7;
    const auto cells = static_cast<uint32_t>(a.right - a.left + 1);
    for (int row = a.top + text_view_rows(to.writer) - 1; row >= a.top; --row) {
        const Coord at{a.left, static_cast<int16_t>(row)};
        uint32_t written = 0;
        to.ops.fill_attribute(to.output, attr, cells, at, written);
        to.ops.fill_character(to.output, blank, cells, at, written);
    }
    to.ops.set_cursor_position(to.output, {0, a.top});
    to.writer.pending_scroll = false;
}

}  // namespace textio
