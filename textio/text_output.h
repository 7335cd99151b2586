// The print operations: texts, number texts and line ends on a text channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text_services.h"

namespace textio {

// Print flags: what follows the item.
inline constexpr int flag_line_end = 1;
inline constexpr int flag_zone = 2;  // pad to the next 14-column print zone
inline constexpr int flag_line_end_too = 4;

inline constexpr std::string_view line_end = "\r\n";

// A text with its effect on a channel's column, found once when the text is
// made: the labels, banner lines and prompts are printed many times, and a
// constexpr one is never scanned at run time.
class FixedText {
  public:
    constexpr FixedText() : FixedText(std::string_view{}) {}
    constexpr FixedText(std::string_view text) : text_(text), after_break_(-1) {
        for (std::size_t at = text.size(); at > 0; --at) {
            if (text[at - 1] == '\r' || text[at - 1] == '\n') {
                after_break_ = static_cast<int32_t>(text.size() - at);
                break;
            }
        }
    }
    constexpr std::string_view text() const { return text_; }
    // The bytes after the text's last carriage return or line feed; -1 for none.
    constexpr int32_t after_break() const { return after_break_; }

  private:
    std::string_view text_;
    int32_t after_break_;
};

TextStatus print_text(TextServices& services, TextChannel channel, std::string_view text,
                      int flags);
TextStatus print_text(TextServices& services, TextChannel channel, const FixedText& text,
                      int flags);
TextStatus print_number(TextServices& services, TextChannel channel, float value, int flags);
TextStatus print_line_end(TextServices& services, TextChannel channel, int flags);

// The console channel's device write: the console writer when standard output
// is a console, else the bytes unchanged to standard output.
void console_channel_write(TextServices& services, const char* bytes, std::size_t count);

}  // namespace textio
