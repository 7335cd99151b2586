// Code page 850 as a terminal shows it: the glyph of every byte, and the byte of
// a typed character.
//
// Cells hold bytes in the console's code page. A UTF-8 terminal is sent each
// byte's glyph, control bytes included (as the IBM PC shows them), so no byte of
// a cell ever reaches the terminal as a control byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace textio {

// The Unicode character that a cell holding `byte` shows.
char32_t cp850_code_point(uint8_t byte);

// What a terminal is sent to show `byte` in one cell: its glyph in UTF-8 on a
// UTF-8 terminal; elsewhere the byte itself when it is printable ASCII, else "?".
std::string_view cp850_cell_text(uint8_t byte, bool utf8_terminal);

// The byte that a typed character stands for: printable ASCII and the characters
// of bytes 128 to 255. None for control characters, for the glyphs that bytes 0
// to 31 and 127 show (typing them must not give a control byte) and for
// characters the code page lacks.
std::optional<uint8_t> cp850_byte_for(char32_t code_point);

}  // namespace textio
