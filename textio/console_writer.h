// The console writer: bytes of the console channel become character cells in
// the console's screen buffer, with wrapping, scrolling and a pending scroll.
#pragma once

#include <cstdint>

namespace textio {

struct TextServices;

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

// Whether the screen area is a console's: all zero when output is redirected.
bool console_present(const ConsoleWriter& writer);

// The rows of the text view, from the screen area's top row: the text view
// height, but no more than the screen area shows once the window was made
// shorter. The writer, set_cursor and the line editor all keep to these rows,
// so what one of them places the others find where it is.
int16_t text_view_rows(const ConsoleWriter& writer);

// Writes `count` bytes at the cursor. With no bytes and `settle` set, carries
// out a pending scroll and places the cursor.
void console_write(TextServices& services, const uint8_t* bytes, int32_t count, bool settle);

// Blanks the visible rows in the current attribute and puts the cursor at the
// window's top left.
void clear_screen(TextServices& services);

// Reads the screen area from the screen buffer (all zero when that fails).
void read_screen_area(TextServices& services);

}  // namespace textio
