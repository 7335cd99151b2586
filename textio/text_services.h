// The text services' state for one process: what the dialogue prints through,
// reads from and keeps open, passed to every operation that uses it.
#pragma once

#include "byte_stream.h"
#include "console_ops.h"
#include "console_writer.h"
#include "exit_steps.h"
#include "file_channels.h"
#include "file_stream.h"
#include "item_reader.h"
#include "key_source.h"
#include "number_text.h"
#include "text_status.h"

namespace textio {

struct ConsoleChannel {
    bool set_up = false;
    ConsoleHandle input = invalid_console_handle;
    ConsoleHandle output = invalid_console_handle;
    ChannelColumn column{0, 80};
    // The device write when standard output is no console, chosen at set-up.
    PlainWrite plain;
};

struct TextServices {
    TextServices(ConsoleOps& console_ops, ByteStream& standard_input, FileSystem& file_system,
                 ExitSteps& exit_steps)
        : ops(console_ops),
          exit_steps(exit_steps),
          files(file_system, last_status),
          keys(console_ops, exit_steps, console.input) {
        input.standard_input.stream = &standard_input;
    }
    TextServices(const TextServices&) = delete;
    TextServices& operator=(const TextServices&) = delete;

    ConsoleOps& ops;
    ExitSteps& exit_steps;
    TextStatus last_status = status_ok;
    ConsoleChannel console;
    NumberTextCache number_texts;
    FileChannels files;
    InputContext input;
    ConsoleWriter writer;
    KeySource keys;
};

// The first console use: the standard handles, the screen area and text view
// height, processed input on a console input, the console channel's width.
// Made by every caller of the console writer before it writes.
void set_up_console(TextServices& services);

// What the console writer is handed from the services.
inline WriterTarget writer_target(TextServices& s) {
    return {s.ops, s.console.output, s.console.plain, s.writer};
}

// clear_screen: after the first use, the text view's rows blanked and the
// cursor at the top left; the console channel's column back at 0.
void clear_screen(TextServices& services);

// Whether standard input is a console (asked anew each time).
bool input_is_console(TextServices& services);

}  // namespace textio
