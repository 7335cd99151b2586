#include "prompted_input.h"

#include <array>

#include "line_editor.h"
#include "text_output.h"

namespace textio {

TextStatus prompt_line(TextServices& s, std::string_view prompt, int32_t question_mark,
                       int32_t line_end_after) {
    InputContext& in = s.input;
    in.line.clear();
    in.position = 0;
    if (!input_is_console(s)) {
        in.source = InputSource::stream;
        return s.last_status = status_ok;
    }
    in.source = InputSource::line;
    console_write(writer_target(s), nullptr, 0, true);  // input_is_console set it up
    if (!prompt.empty()) print_text(s, console_channel, prompt, 0);
    if (question_mark != 0) print_text(s, console_channel, "? ", 0);
    // What stands before the typed text on its rows: the prompt after its
    // last line end, and the question mark.
    std::string lead(prompt.substr(prompt.find_last_of("\r\n") + 1));
    if (question_mark != 0) lead += "? ";
    std::string typed = edit_line(s, lead);
    if (line_end_after != 0) print_line_end(s, console_channel, 1);
    in.line = std::move(typed);
    return s.last_status = status_ok;
}

// The item buffers are left unfilled: the reader ends every item with its zero
// byte, and only what it stored is read.
TextStatus input_number(TextServices& s, float& value) {
    std::array<char, number_item_limit + 1> item;
    const ItemResult result = read_item(s.input, item.data(), number_item_limit, false);
    value = number_item_value(item.data(), result);
    return s.last_status = status_ok;
}

// The text takes the item as it is read: an answer of a few bytes needs no
// buffer of 4 KiB on the stack, which would cost the run a page of its own.
TextStatus input_text(TextServices& s, std::string& text) {
    const ItemResult result = read_text_item(s.input, text, text_item_limit);
    text.resize(item_text(text.data(), result).size());
    return s.last_status = status_ok;
}

int32_t compare_text(std::string_view a, std::string_view b) {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y) return x > y ? 1 : -1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() > b.size() ? 1 : -1;
}

}  // namespace textio
