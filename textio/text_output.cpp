#include "text_output.h"

#include <string>

namespace textio {

namespace {

ChannelColumn* channel_column(TextServices& s, TextChannel channel) {
    if (channel == console_channel) return &s.console.column;
    FileChannel* file = s.files.open_channel(channel);
    return file != nullptr ? &file->column : nullptr;
}

// A byte run and its effect on the column: after_break is -1 when the run
// holds no line break, else the number of bytes after its last one.
struct Run {
    std::string_view bytes;
    int32_t after_break;
};

// Number texts and padding hold no line break; the line end ends the line.
Run plain_run(std::string_view bytes) {
    return {bytes, -1};
}
constexpr Run line_end_run{line_end, 0};

// The run of a text nobody has looked at yet: scanned for its last break.
Run scanned_run(std::string_view text) {
    return {text, FixedText(text).after_break()};
}

void advance_column(ChannelColumn& c, const Run& run) {
    if (run.after_break < 0) {
        c.column += static_cast<uint32_t>(run.bytes.size());
    } else {
        c.column = static_cast<uint32_t>(run.after_break);
    }
    // The division only once the width is reached.
    if (c.line_width != 0 && c.column >= c.line_width) c.column %= c.line_width;
}

// Every byte run of the print operations goes through here.
TextStatus write_run(TextServices& s, TextChannel channel, const Run& run) {
    if (channel == console_channel) {
        if (!s.console.set_up) set_up_console(s);
        s.last_status = status_ok;
        console_channel_write(s, run.bytes.data(), run.bytes.size());
        advance_column(s.console.column, run);
        return s.last_status;
    }
    FileChannel* file = s.files.open_channel(channel);
    if (file == nullptr) return s.last_status = status_bad_call;
    s.last_status = status_ok;
    if (s.files.write_open_channel(*file, run.bytes.data(), run.bytes.size()) != status_ok)
        return s.last_status;
    advance_column(file->column, run);
    return s.last_status;
}

TextStatus flags_step(TextServices& s, TextChannel channel, int flags) {
    if ((flags & (flag_line_end | flag_line_end_too)) != 0)
        return write_run(s, channel, line_end_run);
    if ((flags & flag_zone) == 0) {
        // Nothing to write, but a channel that is not open is still refused.
        return s.last_status = channel_column(s, channel) != nullptr ? status_ok : status_bad_call;
    }
    if (channel == console_channel) set_up_console(s);
    ChannelColumn* column = channel_column(s, channel);
    if (column == nullptr) return s.last_status = status_bad_call;
    const uint32_t m = column->column;
    uint32_t target = (m + 14) / 14 * 14 + 1;
    if (column->line_width != 0 && target + 14 > column->line_width) target = 1;
    if (target <= m + 1) return write_run(s, channel, line_end_run);
    const std::string pad(target - m - 1, ' ');
    return write_run(s, channel, plain_run(pad));
}

}  // namespace

void console_channel_write(TextServices& s, const char* bytes, std::size_t count) {
    // The writer takes the plain path itself when standard output is no console.
    console_write(s, reinterpret_cast<const uint8_t*>(bytes), static_cast<int32_t>(count), false);
}

namespace {

// The item's run and then the flags step; a failed run's status stands even
// when the line end after it is written.
TextStatus write_item(TextServices& s, TextChannel channel, const Run& run, int flags) {
    TextStatus status = status_ok;
    if (!run.bytes.empty()) {
        status = write_run(s, channel, run);
        if (status == status_bad_call) return status;
    }
    const TextStatus after = flags_step(s, channel, flags);
    return s.last_status = status != status_ok ? status : after;
}

}  // namespace

TextStatus print_text(TextServices& s, TextChannel channel, std::string_view text, int flags) {
    return write_item(s, channel, scanned_run(text), flags);
}

TextStatus print_text(TextServices& s, TextChannel channel, const FixedText& text, int flags) {
    return write_item(s, channel, {text.text(), text.after_break()}, flags);
}

TextStatus print_number(TextServices& s, TextChannel channel, float value, int flags) {
    return write_item(s, channel, plain_run(s.number_texts.text_of(value).view()), flags);
}

TextStatus print_line_end(TextServices& s, TextChannel channel, int flags) {
    return flags_step(s, channel, flags);
}

}  // namespace textio
