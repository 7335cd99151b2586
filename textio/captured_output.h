// A console that is none: standard input and output are redirected, and what
// the print operations send to channel 0 collects in a string. For a caller
// that wants the program's own lines without a screen or a keyboard; nothing
// here waits, sleeps or reaches the platform.
#pragma once

#include <string>

#include "console_ops.h"

namespace textio {

class CapturedOutput final : public ConsoleOps {
  public:
    // What was printed on channel 0 so far.
    const std::string& text() const { return text_; }

    ConsoleHandle get_std_handle(StdHandleId which) override;
    bool get_console_mode(ConsoleHandle, uint32_t&) override { return false; }
    bool set_console_mode(ConsoleHandle, uint32_t) override { return false; }
    bool get_screen_buffer_info(ConsoleHandle, ScreenBufferInfo&) override { return false; }
    bool write_output_row(ConsoleHandle, const CharCell*, int16_t, Coord) override { return false; }
    bool scroll_buffer(ConsoleHandle, SmallRect, Coord, CharCell) override { return false; }
    bool fill_attribute(ConsoleHandle, uint16_t, uint32_t, Coord, uint32_t& written) override;
    bool fill_character(ConsoleHandle, uint8_t, uint32_t, Coord, uint32_t& written) override;
    bool set_cursor_position(ConsoleHandle, Coord) override { return false; }
    bool set_window_info(ConsoleHandle, SmallRect) override { return false; }
    bool get_cursor_info(ConsoleHandle, CursorInfo&) override { return false; }
    bool set_cursor_info(ConsoleHandle, const CursorInfo&) override { return false; }
    bool peek_input(ConsoleHandle, InputRecord*, uint32_t, uint32_t& count) override;
    bool read_input(ConsoleHandle, InputRecord*, uint32_t, uint32_t& count) override;
    uint32_t map_virtual_key(uint32_t, uint32_t) override { return 0; }
    int16_t vk_key_scan(uint8_t) override { return -1; }
    bool set_ctrl_handler(CtrlHandler, bool) override { return false; }
    bool write_file(ConsoleHandle h, const void* bytes, uint32_t count, uint32_t& written) override;
    PlainWrite plain_write(ConsoleHandle h) override;
    void beep(uint32_t, uint32_t) override {}
    void sleep(uint32_t) override {}
    std::string help_command(std::string_view) override { return {}; }
    int run_command(std::string_view) override { return -1; }
    ProgramFile program_file() override { return {}; }
    int open_page(std::string_view) override { return -1; }
    bool is_regular_file(std::string_view) override { return false; }

  private:
    std::string text_;
};

}  // namespace textio
