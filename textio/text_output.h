// The print operations: texts, number texts and line ends on a text channel.
#pragma once

#include <string_view>

#include "text_services.h"

namespace textio {

// Print flags: what follows the item.
inline constexpr int flag_line_end = 1;
inline constexpr int flag_zone = 2;  // pad to the next 14-column print zone
inline constexpr int flag_line_end_too = 4;

inline constexpr std::string_view line_end = "\r\n";

TextStatus print_text(TextServices& services, TextChannel channel, std::string_view text,
                      int flags);
TextStatus print_number(TextServices& services, TextChannel channel, float value, int flags);
TextStatus print_line_end(TextServices& services, TextChannel channel, int flags);

// The console channel's device write: the console writer when standard output
// is a console, else the bytes unchanged to standard output.
void console_channel_write(TextServices& services, const char* bytes, std::size_t count);

}  // namespace textio
