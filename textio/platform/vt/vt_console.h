// The console operations for any screen that speaks VT: a POSIX terminal, a
// web page's terminal widget.
//
// The console's cells, cursor and modes live in the renderer (VtScreen), the
// key queue in the decoder (VtKeyDecoder); the control handlers, the redraw
// after a resize or a stop and the limits are here too, once for both. A
// backend gives only its link to the screen and the keys (send bytes, take
// the keys' bytes into the decoder, wait for them, write plain bytes, the
// window's size) and what only it has: raw mode and signals on POSIX, Asyncify
// and the page in a browser.
//
// Reading input never waits: the key source polls with peek_input and sleeps
// between polls, and takes only what a peek has shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console_ops.h"
#include "console_rules.h"
#include "us_keyboard.h"
#include "vt_key_decoder.h"
#include "vt_screen.h"

namespace textio {

class VtConsole : public UsLayoutConsole {
  public:
    static constexpr ConsoleHandle input_handle = 1;
    static constexpr ConsoleHandle output_handle = 2;
    // Input is taken in pieces of this size while fewer events than the limit
    // wait in the decoder, so a paste waits in the terminal, not in memory; a
    // piece gives at most two events a byte.
    static constexpr std::size_t pending_read_bytes = 128;
    static constexpr std::size_t pending_records_limit = 256;
    // Collected output past this goes out at the next scroll.
    static constexpr std::size_t output_flush_threshold = 1 << 16;

    VtConsole(const VtConsole&) = delete;
    VtConsole& operator=(const VtConsole&) = delete;

    ConsoleHandle get_std_handle(StdHandleId which) final;
    bool get_console_mode(ConsoleHandle h, uint32_t& mode) final;
    bool set_console_mode(ConsoleHandle h, uint32_t mode) final;
    bool get_screen_buffer_info(ConsoleHandle h, ScreenBufferInfo& info) final;
    bool write_output_row(ConsoleHandle h, const CharCell* cells, int16_t count, Coord at) final;
    bool scroll_buffer(ConsoleHandle h, SmallRect source, Coord dest, CharCell fill) final;
    bool fill_attribute(ConsoleHandle h, uint16_t attr, uint32_t count, Coord at,
                        uint32_t& written) final;
    bool fill_character(ConsoleHandle h, uint8_t ch, uint32_t count, Coord at,
                        uint32_t& written) final;
    bool set_cursor_position(ConsoleHandle h, Coord at) final;
    bool set_window_info(ConsoleHandle h, SmallRect window) final;
    bool get_cursor_info(ConsoleHandle h, CursorInfo& info) final;
    bool set_cursor_info(ConsoleHandle h, const CursorInfo& info) final;
    bool peek_input(ConsoleHandle h, InputRecord* records, uint32_t capacity,
                    uint32_t& count) final;
    // Takes what peek_input shows; never waits.
    bool read_input(ConsoleHandle h, InputRecord* records, uint32_t capacity,
                    uint32_t& count) final;
    bool set_ctrl_handler(CtrlHandler handler, bool add) final;
    bool write_file(ConsoleHandle h, const void* bytes, uint32_t count, uint32_t& written) final;
    void sleep(uint32_t ms) final;

  protected:
    // The largest screen the backend draws.
    VtConsole(int max_columns, int max_rows) : max_columns_(max_columns), max_rows_(max_rows) {}

    // ---- The link: what each backend gives ------------------------------
    // The first use: sets input_tty_ and output_tty_ and sizes the screen.
    virtual void attach() = 0;
    // Sends the renderer's bytes (perhaps none) to the screen.
    virtual void send(std::string_view bytes) = 0;
    // Moves the keys' bytes into the decoder while fewer than
    // pending_records_limit events wait there; never waits.
    virtual void pump_input() = 0;
    // Waits up to `timeout_ms` (-1: no limit) for a key or another event.
    virtual void wait_for_input(int timeout_ms) = 0;
    // Writes bytes as they are, past the renderer; how many were taken.
    virtual std::size_t write_plain(const char* bytes, std::size_t count) = 0;
    // Before the screen is asked about, and before keys are looked at: the
    // backend catches up with what has happened outside (a resize, a stop).
    virtual void before_screen_query() {}
    virtual void before_input() {}
    // Keys are wanted one at a time from now on.
    virtual void keys_wanted() {}
    // The control handlers were added to or removed from.
    virtual void ctrl_handlers_changed() {}
    // The terminal's line feed keeps the column (adds no carriage return).
    virtual bool line_feed_keeps_column() const { return true; }

    // ---- What the backends share ----------------------------------------
    bool is_output(ConsoleHandle h);
    bool is_input(ConsoleHandle h);
    SmallRect whole_screen() const;
    // A cell on the screen, the nearest to `at`.
    Coord clamped(Coord at) const;
    // The size a window of `cols` x `rows` is drawn at: 80 x 25 for an
    // unknown (zero) size, no more than the limits.
    Coord fitted_size(int cols, int rows) const;
    // The first size of the screen.
    void size_screen(Coord size);
    // A later size, or the screen given back after a stop: the terminal has
    // moved its rows about as it saw fit, so all of the console's screen is
    // drawn again, and the cursor stays on its row: a screen made shorter
    // loses rows at the top, as a terminal's does.
    //
    // A terminal of one row or one column shows no console (its screen area
    // needs two of each): the console keeps its screen and its size and goes
    // on writing there while nothing is sent, and the next size that can
    // show it draws all of it again, as after a stop. What was typed
    // meanwhile shows then, with the question it answers.
    void redraw_at(Coord size);
    static bool can_show(Coord size) { return size.x >= 2 && size.y >= 2; }
    std::optional<Coord> known_cursor() const {
        return cursor_known_ ? std::optional<Coord>(cursor_) : std::nullopt;
    }
    // Sends what differs on the screen, then `tail`.
    void flush(std::string_view tail = {});
    void write_out();
    // The last bytes of the run: the cursor shown, the modes undone.
    void finish_screen();

    VtScreen screen_{0, 0};  // sized when the backend attaches
    VtKeyDecoder decoder_;
    CtrlHandlerList handlers_;
    Coord cursor_;
    bool cursor_known_ = false;
    bool want_visible_ = true;
    bool input_tty_ = false;   // the keys come from the screen's keyboard
    bool output_tty_ = false;  // the output is a screen that takes control sequences

  private:
    void clamp_cursor();

    const int max_columns_;
    const int max_rows_;
    uint32_t input_mode_ = enable_processed_input | enable_line_input | enable_echo_input;
    uint32_t cursor_size_ = 25;
};

}  // namespace textio
