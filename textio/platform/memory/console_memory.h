// The in-memory console: a console backend that behaves as the Windows console
// does, for tests.
//
// It holds a screen buffer of cells that may be taller than its visible
// window, a cursor, the current attribute, an input queue of event records and
// the registered control handlers, and it records what has no screen effect:
// beeps, sleeps, commands run, control events, redirected output. Input is made
// from key names (key_script.h) as a US-keyboard console delivers it.
//
// Windows behaviour worth knowing when reading a test:
// - set_cursor_position moves the window by the least amount that makes the
//   cursor visible, as the console does.
// - A typed Ctrl+C with processed input on, and Ctrl+Break always, become
//   control events at the moment they are typed instead of key records.
// - Reading input never waits: a read from an empty queue runs the idle hook
//   once and then fails with no records. sleep() returns at once; while no idle
//   hook is set, a long run of sleeps with no input left throws InputExhausted
//   so that a program waiting for a key that no test gives cannot hang a test.
//
// Threads: the input queue, the control handlers and the records may be used
// from any thread; the screen buffer belongs to the thread that runs the
// program under test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console_ops.h"
#include "console_rules.h"
#include "key_script.h"
#include "us_keyboard.h"

namespace textio {

// Thrown by MemoryConsole::sleep when the program waits for input that will
// never come.
class InputExhausted : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct BeepRecord {
    uint32_t frequency = 0;
    uint32_t duration_ms = 0;
    friend bool operator==(const BeepRecord&, const BeepRecord&) = default;
};

struct ControlEventRecord {
    uint32_t event = 0;
    bool handled = false;       // a registered handler answered handled
    bool process_ends = false;  // the console would end the process afterwards
    friend bool operator==(const ControlEventRecord&, const ControlEventRecord&) = default;
};

// How often the screen calls were made, successful or not.
struct ConsoleCallCounts {
    int get_std_handle = 0;
    int get_screen_buffer_info = 0;
    int write_output_row = 0;
    int scroll_buffer = 0;
    int fill_attribute = 0;
    int fill_character = 0;
    int set_cursor_position = 0;
    int set_window_info = 0;
    int set_cursor_info = 0;
};

class MemoryConsole final : public UsLayoutConsole {
  public:
    static constexpr ConsoleHandle input_handle = 0x54;
    static constexpr ConsoleHandle output_handle = 0x58;
    // A new console's input mode: processed, line and echo input, with the
    // mouse, insert, quick-edit and extended flags.
    static constexpr uint32_t default_input_mode = 0x01F7;
    static constexpr uint32_t enable_window_input = 0x0008;

    // An 80 x 25 buffer shown whole.
    MemoryConsole();
    // Throws std::invalid_argument unless the window lies inside the buffer.
    MemoryConsole(Coord buffer_size, SmallRect window);
    MemoryConsole(const MemoryConsole&) = delete;
    MemoryConsole& operator=(const MemoryConsole&) = delete;

    // ConsoleOps.
    ConsoleHandle get_std_handle(StdHandleId which) override;
    bool get_console_mode(ConsoleHandle h, uint32_t& mode) override;
    bool set_console_mode(ConsoleHandle h, uint32_t mode) override;
    bool get_screen_buffer_info(ConsoleHandle h, ScreenBufferInfo& info) override;
    bool write_output_row(ConsoleHandle h, const CharCell* cells, int16_t count, Coord at) override;
    bool scroll_buffer(ConsoleHandle h, SmallRect source, Coord dest, CharCell fill) override;
    bool fill_attribute(ConsoleHandle h, uint16_t attr, uint32_t count, Coord at,
                        uint32_t& written) override;
    bool fill_character(ConsoleHandle h, uint8_t ch, uint32_t count, Coord at,
                        uint32_t& written) override;
    bool set_cursor_position(ConsoleHandle h, Coord at) override;
    bool set_window_info(ConsoleHandle h, SmallRect window) override;
    bool get_cursor_info(ConsoleHandle h, CursorInfo& info) override;
    bool set_cursor_info(ConsoleHandle h, const CursorInfo& info) override;
    bool peek_input(ConsoleHandle h, InputRecord* records, uint32_t capacity,
                    uint32_t& count) override;
    bool read_input(ConsoleHandle h, InputRecord* records, uint32_t capacity,
                    uint32_t& count) override;
    bool set_ctrl_handler(CtrlHandler handler, bool add) override;
    bool write_file(ConsoleHandle h, const void* bytes, uint32_t count, uint32_t& written) override;
    PlainWrite plain_write(ConsoleHandle h) override;
    void beep(uint32_t frequency, uint32_t duration_ms) override;
    void sleep(uint32_t ms) override;
    std::string help_command(std::string_view address) override;
    int run_command(std::string_view command) override;
    ProgramFile program_file() override;
    int open_page(std::string_view path) override;
    // The host's file system: tests lay out real installations.
    bool is_regular_file(std::string_view path) override;

    // Set-up.
    void set_input_is_console(bool console);
    void set_output_is_console(bool console) { output_console_ = console; }
    // The next `times` screen-buffer queries fail, as on a console that is
    // going away.
    void fail_screen_buffer_info(int times) { screen_info_failures_ = times; }
    void set_input_mode(uint32_t mode);
    uint32_t input_mode() const;
    // The attribute new text is written with (SetConsoleTextAttribute).
    void set_attribute(uint16_t attr) { attr_ = attr; }
    // Resizes the buffer as the console's properties do: cells keep their
    // place from the top left, new cells are blanks in the current attribute,
    // the cursor is kept inside. Throws std::invalid_argument unless the
    // window lies inside the new buffer.
    void resize(int16_t width, int16_t height, SmallRect window);
    // Writes text into the buffer at a cell, in the current attribute, without
    // moving the cursor; clipped at the buffer's right edge.
    void put_text(Coord at, std::string_view text);
    void set_command_result(int result) { command_result_ = result; }
    // What program_file() gives: an unknown (empty) Windows path unless set.
    void set_program_file(ProgramFile file) {
        std::lock_guard lock(mutex_);
        program_file_ = std::move(file);
    }

    // Input, as the helpers of key_script.h make it: key names, typed text and
    // Alt+keypad codes, with Ctrl+C and Ctrl+Break turned into control events
    // as the console does.
    void push_input(const InputRecord& record);
    void press_key(std::string_view name, uint16_t repeat = 1);
    void type_text(std::string_view text);
    void alt_numpad(std::string_view digits);
    std::size_t pending_input() const;
    // Runs whenever the program sleeps or reads from an empty queue: the
    // moment a test can type, close the window, or check what is shown.
    void set_idle_hook(std::function<void()> hook);
    // Sleeps with no input left, and no idle hook, before InputExhausted.
    void set_idle_sleep_limit(uint32_t sleeps);

    // Control events, delivered to the handlers (last registered first) on a
    // thread of their own; returns once they have answered.
    ControlEventRecord deliver_control_event(uint32_t event);
    std::vector<ControlEventRecord> control_events() const;
    int ctrl_handler_count() const;

    // Records.
    std::vector<BeepRecord> beeps() const;
    std::vector<uint32_t> sleeps() const;
    std::vector<std::string> commands() const;
    // The page files open_page was given.
    std::vector<std::string> opened_pages() const;
    // Bytes written with write_file while output is not a console.
    std::string redirected_output() const;
    ConsoleCallCounts calls() const { return calls_; }

    // The screen. Cell accessors throw std::out_of_range outside the buffer.
    Coord buffer_size() const { return size_; }
    SmallRect window() const { return window_; }
    Coord cursor() const { return cursor_; }
    bool cursor_visible() const { return cursor_info_.visible; }
    uint32_t cursor_size() const { return cursor_info_.size; }
    uint16_t attribute() const { return attr_; }
    CharCell cell(int16_t x, int16_t y) const;
    uint16_t attribute_at(int16_t x, int16_t y) const { return cell(x, y).attr; }
    // One buffer row, all its columns, as bytes.
    std::string buffer_row(int16_t y) const;
    // The window's rows, its columns only.
    std::vector<std::string> visible_rows() const;
    // The window's rows with trailing blanks cut, each ended by '\n', without
    // the empty rows at the bottom: "" for a blank window.
    std::string screen_text() const;

  private:
    bool is_output(ConsoleHandle h) const { return h == output_handle && output_console_; }
    bool is_input(ConsoleHandle h) const { return h == input_handle && input_console_; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < size_.x && y < size_.y; }
    bool window_fits(const SmallRect& w, Coord size) const;
    std::size_t index(int x, int y) const;
    void scroll_window_to_cursor();
    void teletype(uint8_t byte);
    void line_feed();
    void queue_records(const std::vector<InputRecord>& records);

    // Screen, owned by the program's thread.
    Coord size_;
    std::vector<CharCell> cells_;
    SmallRect window_;
    Coord cursor_;
    CursorInfo cursor_info_;
    uint16_t attr_ = 7;
    uint32_t output_mode_ = default_output_mode;
    bool output_console_ = true;
    int screen_info_failures_ = 0;
    ConsoleCallCounts calls_;

    // Shared with other threads.
    mutable std::mutex mutex_;
    bool input_console_ = true;
    uint32_t input_mode_ = default_input_mode;
    std::deque<InputRecord> input_;
    CtrlHandlerList handlers_;
    bool ignore_ctrl_c_ = false;
    std::function<void()> idle_hook_;
    uint32_t idle_sleeps_ = 0;
    uint32_t idle_sleep_limit_ = 10000;
    std::vector<ControlEventRecord> control_events_;
    std::vector<BeepRecord> beeps_;
    std::vector<uint32_t> sleeps_;
    std::vector<std::string> commands_;
    std::vector<std::string> opened_pages_;
    ProgramFile program_file_{{}, PathStyle::windows};
    std::string redirected_;
    int command_result_ = 0;
};

}  // namespace textio
