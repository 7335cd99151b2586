// The console writer: bytes of the console channel become character cells in
// the console's screen buffer, with wrapping, scrolling and a pending scroll.
#pragma once

#include <cstdint>

#include "console_ops.h"

namespace textio {

// The console rectangle that output is written in: the buffer's full width,
// the rows of the visible window.
struct ScreenArea {
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;
};

struct ConsoleWriter {
    ScreenArea area;
    int16_t view_height = 25;     // text view height, fixed at the first console use
    bool pending_scroll = false;  // the last write filled the text view's last cell
};

// What the writer is handed: the console, the console channel's output handle
// and its plain path (fetched here when a console has gone), and the writer's
// own state. The writer reaches nothing else.
struct WriterTarget {
    ConsoleOps& ops;
    ConsoleHandle output;
    PlainWrite& plain;
    ConsoleWriter& writer;
};

// Whether the screen area is a console's: all zero when output is redirected.
bool console_present(const ConsoleWriter& writer);

// The rows of the text view, from the screen area's top row: the text view
// height, but no more than the screen area shows once the window was made
// shorter. The writer, set_cursor and the line editor all keep to these rows,
// so what one of them places the others find where it is.
int16_t text_view_rows(const ConsoleWriter& writer);

// The callers have made the console's first use (set_up_console) before any
// of these.

// Writes `count` bytes at the cursor. With no bytes and `settle` set, carries
// out a pending scroll and places the cursor.
void console_write(const WriterTarget& to, const uint8_t* bytes, int32_t count, bool settle);

// Blanks the text view's rows in the current attribute and puts the cursor at
// the window's top left: clear_screen's work on the screen.
void clear_text_view(const WriterTarget& to);

// Reads the screen area from the screen buffer (all zero when that fails).
void read_screen_area(const WriterTarget& to);

}  // namespace textio
