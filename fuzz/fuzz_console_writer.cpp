// The console writer on the in-memory console: arbitrary screen buffer and
// window sizes, then arbitrary byte runs, settle calls, screen clearing,
// cursor placements and, when the input asks for them, resizes.
//
// Checked after every step: the cursor and the window lie inside the screen
// buffer. While a console is present and keeps the size it had at the first
// use, also every cell, rectangle and cursor position the writer hands to the
// console lies inside the buffer, the screen area follows the window after
// every write, and a pending scroll leaves the cursor on the text view's last
// cell.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console_memory.h"
#include "console_writer.h"
#include "fuzz_input.h"
#include "fuzz_support.h"
#include "line_editor.h"
#include "text_services.h"

namespace {

using textio::Coord;
using textio::SmallRect;

constexpr fuzzing::Failure fail{"fuzz_console_writer", "step"};

using Input = fuzzing::FuzzInput;

// Passes every call to the memory console and checks what the writer asks of
// the screen buffer.
class CheckedConsole final : public textio::ConsoleOps {
  public:
    explicit CheckedConsole(textio::MemoryConsole& console) : c_(console) {}

    bool strict = true;  // off once the buffer is not the one of the first use
    int step = 0;

    textio::ConsoleHandle get_std_handle(textio::StdHandleId which) override {
        return c_.get_std_handle(which);
    }
    bool get_console_mode(textio::ConsoleHandle h, uint32_t& mode) override {
        return c_.get_console_mode(h, mode);
    }
    bool set_console_mode(textio::ConsoleHandle h, uint32_t mode) override {
        return c_.set_console_mode(h, mode);
    }
    bool get_screen_buffer_info(textio::ConsoleHandle h, textio::ScreenBufferInfo& info) override {
        return c_.get_screen_buffer_info(h, info);
    }
    bool write_output_row(textio::ConsoleHandle h, const textio::CharCell* cells, int16_t count,
                          Coord at) override {
        require(count >= 1 && inside(at) && at.x + count <= c_.buffer_size().x,
                "cells written outside the buffer");
        return c_.write_output_row(h, cells, count, at);
    }
    bool scroll_buffer(textio::ConsoleHandle h, SmallRect source, Coord dest,
                       textio::CharCell fill) override {
        require(inside({source.left, source.top}) && inside({source.right, source.bottom}) &&
                    source.left <= source.right && source.top <= source.bottom && inside(dest),
                "scroll rectangle outside the buffer");
        return c_.scroll_buffer(h, source, dest, fill);
    }
    bool fill_attribute(textio::ConsoleHandle h, uint16_t attr, uint32_t count, Coord at,
                        uint32_t& written) override {
        check_fill(count, at);
        return c_.fill_attribute(h, attr, count, at, written);
    }
    bool fill_character(textio::ConsoleHandle h, uint8_t ch, uint32_t count, Coord at,
                        uint32_t& written) override {
        check_fill(count, at);
        return c_.fill_character(h, ch, count, at, written);
    }
    bool set_cursor_position(textio::ConsoleHandle h, Coord at) override {
        require(inside(at), "cursor placed outside the buffer");
        return c_.set_cursor_position(h, at);
    }
    bool set_window_info(textio::ConsoleHandle h, SmallRect w) override {
        require(inside({w.left, w.top}) && inside({w.right, w.bottom}) && w.left <= w.right &&
                    w.top <= w.bottom,
                "window placed outside the buffer");
        return c_.set_window_info(h, w);
    }
    bool get_cursor_info(textio::ConsoleHandle h, textio::CursorInfo& info) override {
        return c_.get_cursor_info(h, info);
    }
    bool set_cursor_info(textio::ConsoleHandle h, const textio::CursorInfo& info) override {
        return c_.set_cursor_info(h, info);
    }
    bool peek_input(textio::ConsoleHandle h, textio::InputRecord* records, uint32_t capacity,
                    uint32_t& count) override {
        return c_.peek_input(h, records, capacity, count);
    }
    bool read_input(textio::ConsoleHandle h, textio::InputRecord* records, uint32_t capacity,
                    uint32_t& count) override {
        return c_.read_input(h, records, capacity, count);
    }
    uint32_t map_virtual_key(uint32_t code, uint32_t map_type) override {
        return c_.map_virtual_key(code, map_type);
    }
    int16_t vk_key_scan(uint8_t ch) override { return c_.vk_key_scan(ch); }
    bool set_ctrl_handler(textio::CtrlHandler handler, bool add) override {
        return c_.set_ctrl_handler(handler, add);
    }
    bool write_file(textio::ConsoleHandle h, const void* bytes, uint32_t count,
                    uint32_t& written) override {
        return c_.write_file(h, bytes, count, written);
    }
    textio::PlainWrite plain_write(textio::ConsoleHandle h) override { return c_.plain_write(h); }
    void beep(uint32_t frequency, uint32_t duration_ms) override {
        c_.beep(frequency, duration_ms);
    }
    void sleep(uint32_t ms) override { c_.sleep(ms); }
    std::string help_command(std::string_view address) override { return c_.help_command(address); }
    int run_command(std::string_view command) override { return c_.run_command(command); }
    textio::ProgramFile program_file() override { return c_.program_file(); }
    int open_page(std::string_view path) override { return c_.open_page(path); }
    bool is_regular_file(std::string_view path) override { return c_.is_regular_file(path); }

  private:
    bool inside(Coord at) const {
        const Coord size = c_.buffer_size();
        return at.x >= 0 && at.y >= 0 && at.x < size.x && at.y < size.y;
    }
    void require(bool ok, const char* what) const {
        if (strict && !ok) fail(what, step);
    }
    void check_fill(uint32_t count, Coord at) const {
        require(inside(at) && at.x + count <= static_cast<uint32_t>(c_.buffer_size().x),
                "row blanked outside the buffer");
    }

    textio::MemoryConsole& c_;
};

SmallRect window_in(Input& in, int16_t width, int16_t height) {
    const auto left = static_cast<int16_t>(in.below(static_cast<unsigned>(width)));
    const auto right = static_cast<int16_t>(left + in.below(static_cast<unsigned>(width - left)));
    const auto top = static_cast<int16_t>(in.below(static_cast<unsigned>(height)));
    const auto bottom = static_cast<int16_t>(top + in.below(static_cast<unsigned>(height - top)));
    return {left, top, right, bottom};
}

// After a write while the size is as at the first use. The writer reads the
// screen area only at the end of a write, so a window moved in between (the
// console follows a cursor that someone else placed) gives a text view off
// the window: the pending scroll is then checked no further.
void check_after_write(const textio::MemoryConsole& console, const textio::TextServices& s,
                       bool area_was_current, int step) {
    const textio::ScreenArea& a = s.writer.area;
    const SmallRect w = console.window();
    if (!console_present(s.writer)) return;
    if (a.left != 0 || a.right != console.buffer_size().x - 1 || a.top != w.top ||
        a.bottom != w.bottom)
        fail("screen area does not follow the window", step);
    const bool whole_window = a.bottom - a.top + 1 == s.writer.view_height;
    if (s.writer.pending_scroll && area_was_current && whole_window &&
        !(console.cursor() == Coord{a.right, a.bottom}))
        fail("pending scroll with the cursor off the text view's last cell", step);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size > 8192) return -1;
    Input in(data, size);
    const auto width = static_cast<int16_t>(1 + in.below(160));
    const auto height = static_cast<int16_t>(1 + in.below(300));
    const SmallRect window = window_in(in, width, height);
    const unsigned flags = in.byte();
    const bool resizes = (flags & 1) != 0;

    textio::MemoryConsole console({width, height}, window);
    console.set_output_is_console((flags & 2) == 0);
    console.set_input_is_console(false);
    if ((flags & 4) != 0)
        console.set_cursor_position(
            textio::MemoryConsole::output_handle,
            {static_cast<int16_t>(in.below(width)), static_cast<int16_t>(in.below(height))});
    CheckedConsole checked(console);
    fuzzing::ServicesOn services(checked);
    textio::TextServices& s = services.s;
    // Without a console present (a window one row high or one column wide)
    // the text view is 25 rows whatever the buffer holds, and the console
    // refuses the placements outside it; only the console's own state is
    // checked then.
    textio::set_up_console(s);
    if (!console_present(s.writer)) checked.strict = false;

    for (int step = 0; !in.done() && step < 2000; ++step) {
        checked.step = step;
        bool wrote = false;
        const bool area_was_current = s.writer.area.top == console.window().top &&
                                      s.writer.area.bottom == console.window().bottom;
        switch (in.byte() % 8) {
            case 0:
            case 1:
            case 2:
            case 3: {
                const std::vector<uint8_t> bytes = in.run(in.byte());
                textio::console_write(textio::writer_target(s), bytes.data(),
                                      static_cast<int32_t>(bytes.size()), false);
                wrote = !bytes.empty();  // no bytes and no settle: nothing happens
                break;
            }
            case 4:
                textio::console_write(textio::writer_target(s), nullptr, 0, true);
                wrote = true;
                break;
            case 5:
                textio::clear_screen(s);
                break;
            case 6: {
                textio::set_up_console(s);
                const int row = static_cast<int>(in.below(static_cast<unsigned>(height) + 2));
                const int column = static_cast<int>(in.below(static_cast<unsigned>(width) + 2));
                textio::set_cursor(s, row, column, textio::CursorVisibility::unchanged);
                break;
            }
            case 7:
                if (resizes) {
                    const auto w = static_cast<int16_t>(1 + in.below(160));
                    const auto h = static_cast<int16_t>(1 + in.below(300));
                    console.resize(w, h, window_in(in, w, h));
                    checked.strict = false;
                } else {
                    // Someone else moves the cursor between writes.
                    console.set_cursor_position(
                        textio::MemoryConsole::output_handle,
                        {static_cast<int16_t>(in.below(static_cast<unsigned>(width))),
                         static_cast<int16_t>(in.below(static_cast<unsigned>(height)))});
                }
                break;
        }
        fuzzing::check_console_state(console, fail, static_cast<std::size_t>(step));
        if (wrote && checked.strict) check_after_write(console, s, area_was_current, step);
    }
    return 0;
}
