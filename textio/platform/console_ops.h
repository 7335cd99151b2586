// The console operations that the text services run on.
//
// The text services are written against the Windows console: a screen buffer of
// character cells, a visible window onto it, a cursor, and a queue of key event
// records. Every platform call they make goes through one ConsoleOps object,
// chosen once at start: the Windows backend calls the console API, the POSIX
// backend gives the same effects on a VT terminal, and the in-memory console
// behaves as the Windows console does for tests. Nothing outside the backends
// includes a platform header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "program_path.h"

namespace textio {

// Cell coordinates, counted from 0 at the buffer's top-left cell.
struct Coord {
    int16_t x = 0;
    int16_t y = 0;
    friend bool operator==(const Coord&, const Coord&) = default;
};

// An inclusive rectangle of cells.
struct SmallRect {
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;
    friend bool operator==(const SmallRect&, const SmallRect&) = default;
};

// One character cell: a byte in the console's code page and a colour attribute.
struct CharCell {
    uint8_t ch = ' ';
    uint16_t attr = 7;
    friend bool operator==(const CharCell&, const CharCell&) = default;
};

struct ScreenBufferInfo {
    Coord size;             // buffer width and height
    Coord cursor;           // cursor cell
    uint16_t attr = 7;      // attribute that new text is written with
    SmallRect window;       // visible window, absolute buffer coordinates
    Coord max_window_size;  // largest window the buffer allows
};

struct CursorInfo {
    uint32_t size = 25;  // percent of the cell the cursor fills, 1 to 100
    bool visible = true;
};

// Control-key state bits of a key event, as the Windows console reports them.
inline constexpr uint32_t right_alt_pressed = 0x0001;
inline constexpr uint32_t left_alt_pressed = 0x0002;
inline constexpr uint32_t right_ctrl_pressed = 0x0004;
inline constexpr uint32_t left_ctrl_pressed = 0x0008;
inline constexpr uint32_t shift_pressed = 0x0010;
inline constexpr uint32_t numlock_on = 0x0020;
inline constexpr uint32_t scrolllock_on = 0x0040;
inline constexpr uint32_t capslock_on = 0x0080;
inline constexpr uint32_t enhanced_key = 0x0100;

struct KeyEventRecord {
    bool key_down = false;
    uint16_t repeat_count = 0;
    uint16_t virtual_key = 0;
    uint16_t scan_code = 0;
    uint8_t ch = 0;  // character byte in the input code page, 0 for none
    uint32_t control_state = 0;
    friend bool operator==(const KeyEventRecord&, const KeyEventRecord&) = default;
};

// Event kinds of an input record; only key events carry data here.
inline constexpr uint16_t key_event = 0x0001;
inline constexpr uint16_t mouse_event = 0x0002;
inline constexpr uint16_t window_buffer_size_event = 0x0004;
inline constexpr uint16_t focus_event = 0x0010;

struct InputRecord {
    uint16_t event_type = key_event;
    KeyEventRecord key;
    friend bool operator==(const InputRecord&, const InputRecord&) = default;
};

// Console mode bits of an input handle.
inline constexpr uint32_t enable_processed_input = 0x0001;
inline constexpr uint32_t enable_line_input = 0x0002;
inline constexpr uint32_t enable_echo_input = 0x0004;

// Console mode bits of an output handle; a new console has both.
inline constexpr uint32_t enable_processed_output = 0x0001;
inline constexpr uint32_t enable_wrap_at_eol_output = 0x0002;
inline constexpr uint32_t default_output_mode = enable_processed_output | enable_wrap_at_eol_output;

// Control events delivered to a console control handler.
inline constexpr uint32_t ctrl_c_event = 0;
inline constexpr uint32_t ctrl_break_event = 1;
inline constexpr uint32_t ctrl_close_event = 2;
inline constexpr uint32_t ctrl_logoff_event = 5;
inline constexpr uint32_t ctrl_shutdown_event = 6;

// Map types of map_virtual_key.
inline constexpr uint32_t mapvk_vk_to_vsc = 0;
inline constexpr uint32_t mapvk_vsc_to_vk = 1;
inline constexpr uint32_t mapvk_vk_to_char = 2;

// Virtual keys that the text services name.
inline constexpr uint16_t vk_cancel = 0x03;  // Ctrl+Break
inline constexpr uint16_t vk_back = 0x08;
inline constexpr uint16_t vk_tab = 0x09;
inline constexpr uint16_t vk_return = 0x0D;
inline constexpr uint16_t vk_shift = 0x10;
inline constexpr uint16_t vk_control = 0x11;
inline constexpr uint16_t vk_menu = 0x12;  // Alt
inline constexpr uint16_t vk_pause = 0x13;
inline constexpr uint16_t vk_escape = 0x1B;
inline constexpr uint16_t vk_space = 0x20;
inline constexpr uint16_t vk_prior = 0x21;  // Page Up
inline constexpr uint16_t vk_next = 0x22;   // Page Down
inline constexpr uint16_t vk_end = 0x23;
inline constexpr uint16_t vk_home = 0x24;
inline constexpr uint16_t vk_left = 0x25;
inline constexpr uint16_t vk_up = 0x26;
inline constexpr uint16_t vk_right = 0x27;
inline constexpr uint16_t vk_down = 0x28;
inline constexpr uint16_t vk_insert = 0x2D;
inline constexpr uint16_t vk_delete = 0x2E;
inline constexpr uint16_t vk_numpad0 = 0x60;
inline constexpr uint16_t vk_numpad9 = 0x69;
inline constexpr uint16_t vk_decimal = 0x6E;
inline constexpr uint16_t vk_divide = 0x6F;
inline constexpr uint16_t vk_f1 = 0x70;
inline constexpr uint16_t vk_f4 = 0x73;
inline constexpr uint16_t vk_f12 = 0x7B;

// Standard handles, and the opaque handle values a backend gives out for them.
enum class StdHandleId { input, output };
using ConsoleHandle = std::uintptr_t;
inline constexpr ConsoleHandle invalid_console_handle = ~ConsoleHandle{0};

// The write of a redirected output, in two parts so that a whole write costs
// one call of the platform's own write: `write_once` is that call (how many
// bytes it took, negative when it failed), `write_rest` finishes a run that it
// did not take whole, going on as the platform needs (false: the rest failed,
// which ends the run there). `taken` is what `write_once` returned.
struct PlainWrite {
    std::ptrdiff_t (*write_once)(void* context, const char* bytes, std::size_t count) = nullptr;
    bool (*write_rest)(void* context, const char* bytes, std::size_t count,
                       std::ptrdiff_t taken) = nullptr;
    void* context = nullptr;

    // All of a run: the first call inline, the rest only after a short write.
    bool write_all(const char* bytes, std::size_t count) const {
        const std::ptrdiff_t taken = write_once(context, bytes, count);
        if (taken == static_cast<std::ptrdiff_t>(count)) return true;
        return write_rest(context, bytes, count, taken);
    }
};

// Called by the console on a thread of its own; true means handled.
using CtrlHandler = bool (*)(uint32_t event);

class ConsoleOps {
  public:
    virtual ~ConsoleOps() = default;

    // GetStdHandle.
    virtual ConsoleHandle get_std_handle(StdHandleId which) = 0;
    // GetConsoleMode: success means the handle is a console.
    virtual bool get_console_mode(ConsoleHandle h, uint32_t& mode) = 0;
    // SetConsoleMode.
    virtual bool set_console_mode(ConsoleHandle h, uint32_t mode) = 0;
    // GetConsoleScreenBufferInfo: failure means the handle is no console output.
    virtual bool get_screen_buffer_info(ConsoleHandle h, ScreenBufferInfo& info) = 0;
    // WriteConsoleOutputA for a block one row high: count cells from `at` to the
    // right, clipped at the buffer's right edge. Fails when `at` lies outside.
    virtual bool write_output_row(ConsoleHandle h, const CharCell* cells, int16_t count,
                                  Coord at) = 0;
    // ScrollConsoleScreenBufferA without a clip rectangle: moves `source` so that
    // its top-left cell lands on `dest`; source cells not covered by the moved
    // block become `fill`.
    virtual bool scroll_buffer(ConsoleHandle h, SmallRect source, Coord dest, CharCell fill) = 0;
    // FillConsoleOutputAttribute: `count` cells from `at`, row after row.
    virtual bool fill_attribute(ConsoleHandle h, uint16_t attr, uint32_t count, Coord at,
                                uint32_t& written) = 0;
    // FillConsoleOutputCharacterA.
    virtual bool fill_character(ConsoleHandle h, uint8_t ch, uint32_t count, Coord at,
                                uint32_t& written) = 0;
    // SetConsoleCursorPosition: fails for a cell outside the buffer.
    virtual bool set_cursor_position(ConsoleHandle h, Coord at) = 0;
    // SetConsoleWindowInfo with absolute coordinates.
    virtual bool set_window_info(ConsoleHandle h, SmallRect window) = 0;
    // GetConsoleCursorInfo, SetConsoleCursorInfo.
    virtual bool get_cursor_info(ConsoleHandle h, CursorInfo& info) = 0;
    virtual bool set_cursor_info(ConsoleHandle h, const CursorInfo& info) = 0;
    // PeekConsoleInputA: copies up to `capacity` pending records without taking
    // them and never waits; `count` is how many were copied.
    virtual bool peek_input(ConsoleHandle h, InputRecord* records, uint32_t capacity,
                            uint32_t& count) = 0;
    // ReadConsoleInputA: takes up to `capacity` records, waiting for the first.
    // The key source reads only what a peek has shown, so a backend may take
    // only what is pending and never wait (the VT backends do).
    virtual bool read_input(ConsoleHandle h, InputRecord* records, uint32_t capacity,
                            uint32_t& count) = 0;
    // MapVirtualKeyA.
    virtual uint32_t map_virtual_key(uint32_t code, uint32_t map_type) = 0;
    // VkKeyScanA: virtual key in the low byte, shift state in the high byte
    // (1 Shift, 2 Ctrl, 4 Alt); -1 when no key gives the character.
    virtual int16_t vk_key_scan(uint8_t ch) = 0;
    // SetConsoleCtrlHandler: add or remove a handler.
    virtual bool set_ctrl_handler(CtrlHandler handler, bool add) = 0;
    // WriteFile: `written` is how many bytes were taken.
    virtual bool write_file(ConsoleHandle h, const void* bytes, uint32_t count,
                            uint32_t& written) = 0;
    // WriteFile on a redirected output handle until every byte is taken, as a
    // plain function fetched once: the print operations then reach the system
    // call without a virtual call or a pass through the console writer.
    virtual PlainWrite plain_write(ConsoleHandle h) = 0;
    // Beep: sounds and returns when done.
    virtual void beep(uint32_t frequency, uint32_t duration_ms) = 0;
    // Sleep. A backend may return early when input arrives.
    virtual void sleep(uint32_t ms) = 0;

    // The help command's text for an address, and running such a text. On
    // Windows this is the command processor; elsewhere the backend opens the
    // address without a shell, so nothing in the text is interpreted.
    virtual std::string help_command(std::string_view address) = 0;
    virtual int run_command(std::string_view command) = 0;

    // The program's own file as the system knows it, never looked for from the
    // working folder.
    virtual ProgramFile program_file() = 0;
    // Opens one of the program's own page files in the default browser through
    // no shell: POSIX hands its file:// address to the opener as one argument,
    // Windows hands the path to the shell's open verb. 0 when it started.
    virtual int open_page(std::string_view path) = 0;
    // Whether the path (UTF-8) names a regular file, asked of the system with
    // its own call: the installed page is opened only when it is one.
    virtual bool is_regular_file(std::string_view path) = 0;
};

// The backend of the platform the program was built for.
std::unique_ptr<ConsoleOps> make_platform_console();

}  // namespace textio
