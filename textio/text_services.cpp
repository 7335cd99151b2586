// The console channel's first use: handles, screen area, processed input;
// and clearing the screen, which the dialogue does first.
#include "text_services.h"

namespace textio {

void set_up_console(TextServices& s) {
    if (s.console.set_up) return;
    s.console.set_up = true;
    s.console.input = s.ops.get_std_handle(StdHandleId::input);
    s.console.output = s.ops.get_std_handle(StdHandleId::output);
    read_screen_area(writer_target(s));
    const ScreenArea& a = s.writer.area;
    const int rows = a.bottom - a.top + 1;
    s.writer.view_height = console_present(s.writer) && rows > 0 ? static_cast<int16_t>(rows) : 25;
    // The console itself then turns Ctrl+C and Ctrl+Break into control events.
    uint32_t mode = 0;
    if (s.ops.get_console_mode(s.console.input, mode)) {
        s.ops.set_console_mode(s.console.input, mode | enable_processed_input);
    }
    s.console.column.column = 0;
    s.console.column.line_width = 80;
    if (console_present(s.writer)) {
        s.console.column.line_width = static_cast<uint32_t>(a.right - a.left + 1);
    } else {
        // Redirected output: the print operations write straight to it.
        s.console.plain = s.ops.plain_write(s.console.output);
    }
}

void clear_screen(TextServices& s) {
    set_up_console(s);
    clear_text_view(writer_target(s));
    s.console.column.column = 0;
}

bool input_is_console(TextServices& s) {
    set_up_console(s);
    uint32_t mode = 0;
    return s.ops.get_console_mode(s.console.input, mode);
}

}  // namespace textio
