// Map of this file: the console calls in the order of ConsoleOps (handles and
// modes, the screen, the keys, the handlers, plain output, the wait), then the
// screen's size and the output that the backends share.
#include "vt_console.h"

#include <algorithm>

namespace textio {

ConsoleHandle VtConsole::get_std_handle(StdHandleId which) {
    attach();
    return which == StdHandleId::input ? input_handle : output_handle;
}

bool VtConsole::get_console_mode(ConsoleHandle h, uint32_t& mode) {
    attach();
    if (h == input_handle && input_tty_) {
        mode = input_mode_;
        return true;
    }
    if (h == output_handle && output_tty_) {
        mode = default_output_mode;
        return true;
    }
    return false;
}

bool VtConsole::set_console_mode(ConsoleHandle h, uint32_t mode) {
    attach();
    if (h == input_handle && input_tty_) {
        input_mode_ = mode;
        keys_wanted();
        return true;
    }
    return h == output_handle && output_tty_;
}

bool VtConsole::get_screen_buffer_info(ConsoleHandle h, ScreenBufferInfo& info) {
    if (!is_output(h)) return false;
    before_screen_query();
    info.size = {static_cast<int16_t>(screen_.width()), static_cast<int16_t>(screen_.height())};
    info.cursor = cursor_;
    info.attr = VtScreen::plain_attr;
    info.window = whole_screen();
    info.max_window_size = info.size;
    return true;
}

bool VtConsole::write_output_row(ConsoleHandle h, const CharCell* cells, int16_t count, Coord at) {
    if (!is_output(h) || !screen_.inside(at) || count < 0) return false;
    screen_.write_row(cells, count, at);
    return true;
}

bool VtConsole::scroll_buffer(ConsoleHandle h, SmallRect source, Coord dest, CharCell fill) {
    if (!is_output(h)) return false;
    if (!screen_.scroll(source, dest, fill, line_feed_keeps_column())) return false;
    if (screen_.bytes().size() >= output_flush_threshold) write_out();
    return true;
}

bool VtConsole::fill_attribute(ConsoleHandle h, uint16_t attr, uint32_t count, Coord at,
                               uint32_t& written) {
    written = 0;
    if (!is_output(h) || !screen_.inside(at)) return false;
    written = screen_.fill_attribute(attr, count, at);
    return true;
}

bool VtConsole::fill_character(ConsoleHandle h, uint8_t ch, uint32_t count, Coord at,
                               uint32_t& written) {
    written = 0;
    if (!is_output(h) || !screen_.inside(at)) return false;
    written = screen_.fill_character(ch, count, at);
    return true;
}

bool VtConsole::set_cursor_position(ConsoleHandle h, Coord at) {
    if (!is_output(h) || !screen_.inside(at)) return false;
    cursor_ = at;
    cursor_known_ = true;
    return true;
}

bool VtConsole::set_window_info(ConsoleHandle h, SmallRect window) {
    // The window is the whole screen and cannot move.
    return is_output(h) && window == whole_screen();
}

bool VtConsole::get_cursor_info(ConsoleHandle h, CursorInfo& info) {
    if (!is_output(h)) return false;
    info = {cursor_size_, want_visible_};
    return true;
}

bool VtConsole::set_cursor_info(ConsoleHandle h, const CursorInfo& info) {
    if (!is_output(h) || info.size < 1 || info.size > 100) return false;
    cursor_size_ = info.size;
    want_visible_ = info.visible;
    return true;
}

bool VtConsole::peek_input(ConsoleHandle h, InputRecord* records, uint32_t capacity,
                           uint32_t& count) {
    count = 0;
    if (!is_input(h)) return false;
    before_input();
    pump_input();
    const auto& queue = decoder_.records();
    while (count < capacity && count < queue.size()) {
        records[count] = queue[count];
        ++count;
    }
    return true;
}

bool VtConsole::read_input(ConsoleHandle h, InputRecord* records, uint32_t capacity,
                           uint32_t& count) {
    count = 0;
    if (!is_input(h)) return false;
    if (capacity == 0) return true;
    before_input();
    pump_input();
    auto& queue = decoder_.records();
    while (count < capacity && !queue.empty()) {
        records[count++] = queue.front();
        queue.pop_front();
    }
    return true;
}

bool VtConsole::set_ctrl_handler(CtrlHandler handler, bool add) {
    attach();
    if (handler == nullptr) return false;
    if (add) {
        handlers_.add(handler);
    } else if (!handlers_.remove(handler)) {
        return false;
    }
    ctrl_handlers_changed();
    return true;
}

bool VtConsole::write_file(ConsoleHandle h, const void* bytes, uint32_t count, uint32_t& written) {
    written = 0;
    if (h != output_handle) return false;
    attach();
    flush();
    written = static_cast<uint32_t>(write_plain(static_cast<const char*>(bytes), count));
    return written > 0 || count == 0;
}

void VtConsole::sleep(uint32_t ms) {
    attach();
    before_input();
    flush();
    wait_for_input(static_cast<int>(std::min<uint32_t>(ms, 1u << 30)));
}

// ---- The screen's size and the output ------------------------------------

bool VtConsole::is_output(ConsoleHandle h) {
    attach();
    return h == output_handle && output_tty_;
}

bool VtConsole::is_input(ConsoleHandle h) {
    attach();
    return h == input_handle && input_tty_;
}

SmallRect VtConsole::whole_screen() const {
    return {0, 0, static_cast<int16_t>(screen_.width() - 1),
            static_cast<int16_t>(screen_.height() - 1)};
}

Coord VtConsole::clamped(Coord at) const {
    return {std::min<int16_t>(at.x, static_cast<int16_t>(screen_.width() - 1)),
            std::min<int16_t>(at.y, static_cast<int16_t>(screen_.height() - 1))};
}

Coord VtConsole::fitted_size(int cols, int rows) const {
    if (cols <= 0) cols = 80;
    if (rows <= 0) rows = 25;
    return {static_cast<int16_t>(std::min(cols, max_columns_)),
            static_cast<int16_t>(std::min(rows, max_rows_))};
}

void VtConsole::size_screen(Coord size) {
    // Started in a window too small to show it: the screen of an unknown size
    // until the window can show one.
    const bool shown = can_show(size);
    if (!shown) size = fitted_size(0, 0);
    if (screen_.resize(size.x, size.y)) clamp_cursor();
    if (!shown) screen_.hold();
}

void VtConsole::redraw_at(Coord size) {
    if (!can_show(size)) {
        screen_.hold();
        return;
    }
    const int rows_up = std::max(0, cursor_.y - (size.y - 1));
    screen_.resize_and_redraw(size.x, size.y, rows_up);
    cursor_.y = static_cast<int16_t>(cursor_.y - rows_up);
    clamp_cursor();
}

void VtConsole::clamp_cursor() {
    cursor_ = clamped(cursor_);
}

void VtConsole::flush(std::string_view tail) {
    if (!output_tty_) return;
    screen_.present(known_cursor(), want_visible_, tail);
    write_out();
}

void VtConsole::write_out() {
    send(screen_.bytes());
    screen_.clear_bytes();
}

void VtConsole::finish_screen() {
    want_visible_ = true;
    screen_.finish(known_cursor());
    write_out();
}

}  // namespace textio
