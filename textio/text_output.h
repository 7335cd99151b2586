// The print operations: texts, number texts and line ends on a text channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text_services.h"

namespace textio {

// Print flags: what follows the item. An int bit set, as every print of the
// dialogue and the report passes them; in that set 4 asks for the line end as
// 1 does, so a print given either writes it.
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

// Every print that the redirected console's plain path does not take: file
// channels, a console not set up yet or attached, the zone pad. `after_break`
// is the run's FixedText::after_break().
TextStatus print_run(TextServices& services, TextChannel channel, std::string_view run,
                     int32_t after_break, int flags);

// The console channel's device write: the console writer when standard output
// is a console, else the bytes unchanged to standard output.
void console_channel_write(TextServices& services, const char* bytes, std::size_t count);

// The plain path: standard output redirected, and the print ends its item with
// a line end or with nothing. Its channel and status work is done once for the
// whole operation, before the writes; the writes go to the platform's write
// with no call in between, and a console write ends with status_ok whatever
// they do.
inline bool takes_plain_path(const TextServices& s, TextChannel channel, int flags) {
    const bool zone =
        (flags & (flag_line_end | flag_line_end_too)) == 0 && (flags & flag_zone) != 0;
    return channel == console_channel && s.console.plain.write_once != nullptr && !zone;
}

inline bool ends_line(int flags) {
    return (flags & (flag_line_end | flag_line_end_too)) != 0;
}

// The column after a run of `size` bytes; `after_break` is -1 when the run
// holds no line break, else the number of bytes after its last one.
inline void advance_column(ChannelColumn& c, std::size_t size, int32_t after_break) {
    c.column = after_break < 0 ? c.column + static_cast<uint32_t>(size)
                               : static_cast<uint32_t>(after_break);
    // The division only once the width is reached.
    if (c.line_width != 0 && c.column >= c.line_width) c.column %= c.line_width;
}

// The column after a run and then the flags, and the run, on the plain path.
inline TextStatus print_plain(TextServices& s, std::string_view run, int32_t after_break,
                              int flags) {
    ConsoleChannel& c = s.console;
    if (ends_line(flags)) {
        c.column.column = 0;
    } else {
        advance_column(c.column, run.size(), after_break);
    }
    s.last_status = status_ok;
    if (!run.empty()) c.plain.write_all(run.data(), run.size());
    if (ends_line(flags)) c.plain.write_all(line_end.data(), line_end.size());
    return status_ok;
}

// Inline, so that the report's loop reaches the platform's write directly.
inline TextStatus print_text(TextServices& s, TextChannel channel, const FixedText& text,
                             int flags) {
    if (takes_plain_path(s, channel, flags))
        return print_plain(s, text.text(), text.after_break(), flags);
    return print_run(s, channel, text.text(), text.after_break(), flags);
}

// A text that nobody has looked at yet: scanned for its last break only when
// the column needs it.
inline TextStatus print_text(TextServices& s, TextChannel channel, std::string_view text,
                             int flags) {
    if (takes_plain_path(s, channel, flags))
        return print_plain(s, text, ends_line(flags) ? -1 : FixedText(text).after_break(), flags);
    return print_run(s, channel, text, FixedText(text).after_break(), flags);
}

// A number text already made: the calculation's texts are made once and
// printed on the screen and in the memo.
inline TextStatus print_number_text(TextServices& s, TextChannel channel, const NumberText& text,
                                    int flags) {
    if (takes_plain_path(s, channel, flags)) return print_plain(s, text.view(), -1, flags);
    return print_run(s, channel, text.view(), -1, flags);
}

inline TextStatus print_number(TextServices& s, TextChannel channel, float value, int flags) {
    return print_number_text(s, channel, s.number_texts.text_of(value), flags);
}

inline TextStatus print_line_end(TextServices& s, TextChannel channel, int flags) {
    if (takes_plain_path(s, channel, flags)) return print_plain(s, {}, -1, flags);
    return print_run(s, channel, {}, -1, flags);
}

}  // namespace textio
