#include "text_output.h"

#include <cstring>
#include <string>

namespace textio {

namespace {

ChannelColumn* channel_column(TextServices& s, TextChannel channel) {
    if (channel == console_channel) return &s.console.column;
    FileChannel* file = s.files.open_channel(channel);
    return file != nullptr ? &file->column : nullptr;
}

// The position just after the run's last line break, or null when it has none.
const char* after_last_break(std::string_view run) {
    const char* begin = run.data();
    const char* end = begin + run.size();
    if (run.size() <= 16) {
        // Line ends and number texts: shorter than a scan's set-up.
        for (const char* at = end; at > begin; --at) {
            if (at[-1] == '\r' || at[-1] == '\n') return at;
        }
        return nullptr;
    }
    // Longer runs seldom hold a break: two vectorised scans tell, and a run
    // with one is scanned on from it.
    const char* after = nullptr;
    for (const char* from = begin; from < end;) {
        const auto left = static_cast<std::size_t>(end - from);
        const auto* cr = static_cast<const char*>(std::memchr(from, '\r', left));
        const auto* lf = static_cast<const char*>(std::memchr(from, '\n', left));
        const char* first = cr == nullptr ? lf : (lf == nullptr || cr < lf ? cr : lf);
        if (first == nullptr) break;
        after = first + 1;
        from = after;
    }
    return after;
}

void advance_column(ChannelColumn& c, std::string_view run) {
    const char* after = after_last_break(run);
    if (after == nullptr) {
        c.column += static_cast<uint32_t>(run.size());
    } else {
        c.column = static_cast<uint32_t>(run.data() + run.size() - after);
    }
    if (c.line_width != 0) c.column %= c.line_width;
}

// Every byte run of the print operations goes through here.
TextStatus write_run(TextServices& s, TextChannel channel, std::string_view run) {
    if (channel == console_channel) {
        if (!s.console.set_up) set_up_console(s);
        s.last_status = status_ok;
        console_channel_write(s, run.data(), run.size());
        advance_column(s.console.column, run);
        return s.last_status;
    }
    FileChannel* file = s.files.open_channel(channel);
    if (file == nullptr) return s.last_status = status_bad_call;
    s.last_status = status_ok;
    if (s.files.write_open_channel(*file, run.data(), run.size()) != status_ok)
        return s.last_status;
    advance_column(file->column, run);
    return s.last_status;
}

TextStatus flags_step(TextServices& s, TextChannel channel, int flags) {
    if ((flags & (flag_line_end | flag_line_end_too)) != 0) return write_run(s, channel, line_end);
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
    if (target <= m + 1) return write_run(s, channel, line_end);
    return write_run(s, channel, std::string(target - m - 1, ' '));
}

}  // namespace

void console_channel_write(TextServices& s, const char* bytes, std::size_t count) {
    // The writer takes the plain path itself when standard output is no console.
    console_write(s, reinterpret_cast<const uint8_t*>(bytes), static_cast<int32_t>(count), false);
}

namespace {

// The item's run and then the flags step; a failed run's status stands even
// when the line end after it is written.
TextStatus write_item(TextServices& s, TextChannel channel, std::string_view run, int flags) {
    TextStatus status = status_ok;
    if (!run.empty()) {
        status = write_run(s, channel, run);
        if (status == status_bad_call) return status;
    }
    const TextStatus after = flags_step(s, channel, flags);
    return s.last_status = status != status_ok ? status : after;
}

}  // namespace

TextStatus print_text(TextServices& s, TextChannel channel, std::string_view text, int flags) {
    return write_item(s, channel, text, flags);
}

TextStatus print_number(TextServices& s, TextChannel channel, float value, int flags) {
    return write_item(s, channel, s.number_texts.text_of(value).view(), flags);
}

TextStatus print_line_end(TextServices& s, TextChannel channel, int flags) {
    return flags_step(s, channel, flags);
}

}  // namespace textio
