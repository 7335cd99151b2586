// Text services on an in-memory console, for tests that look at the screen.
#pragma once

#include <string>
#include <string_view>

#include "console_memory.h"
#include "text_services.h"

namespace testing_support {

struct ConsoleSession {
    explicit ConsoleSession(textio::Coord buffer = {80, 25},
                            textio::SmallRect window = {0, 0, 79, 24})
        : console(buffer, window) {}
    textio::MemoryConsole console;
    textio::StringByteStream input{""};
    textio::PlatformFileSystem file_system;
    textio::ManualExitSteps exit_steps;
    textio::TextServices s{console, input, file_system, exit_steps};

    // Writes through the console writer as the console channel does.
    void write(std::string_view bytes) {
        textio::set_up_console(s);
        textio::console_write(textio::writer_target(s),
                              reinterpret_cast<const uint8_t*>(bytes.data()),
                              static_cast<int32_t>(bytes.size()), false);
    }
    textio::Coord cursor() const { return console.cursor(); }
    std::string row(int16_t y) const { return console.buffer_row(y); }
};

// A row as the screen shows it: the text, padded with blanks to the width.
inline std::string padded(std::string_view text, std::size_t width = 80) {
    std::string row(text);
    row.resize(width, ' ');
    return row;
}

}  // namespace testing_support
