// What the fuzz targets share: the report of a failed check, text services on
// an in-memory console, and the console state that every step must keep.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "console_memory.h"
#include "text_services.h"

namespace fuzzing {

// Reports a failed check as "target: what (unit n)" and aborts, which the
// fuzzer takes for a crash and keeps the input of.
struct Failure {
    const char* target;
    const char* unit;  // what `at` counts: a step, a key, a piece
    [[noreturn]] void operator()(const char* what, std::size_t at) const {
        std::fprintf(stderr, "%s: %s (%s %zu)\n", target, what, unit, at);
        std::abort();
    }
};

// The text services of one run, on the given console, with `input` as the
// standard input's bytes.
struct ServicesOn {
    explicit ServicesOn(textio::ConsoleOps& console, std::string input = "")
        : standard_input(std::move(input)), s(console, standard_input, file_system, exit_steps) {}
    textio::StringByteStream standard_input;
    textio::PlatformFileSystem file_system;
    textio::ManualExitSteps exit_steps;
    textio::TextServices s;
};

// The cursor and the window lie inside the screen buffer.
inline void check_console_state(const textio::MemoryConsole& console, const Failure& fail,
                                std::size_t at) {
    const textio::Coord size = console.buffer_size();
    const textio::Coord cursor = console.cursor();
    const textio::SmallRect w = console.window();
    if (cursor.x < 0 || cursor.y < 0 || cursor.x >= size.x || cursor.y >= size.y)
        fail("cursor outside the buffer", at);
    if (w.left < 0 || w.top < 0 || w.right >= size.x || w.bottom >= size.y || w.left > w.right ||
        w.top > w.bottom)
        fail("window outside the buffer", at);
}

}  // namespace fuzzing
