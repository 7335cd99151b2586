#include "text_output.h"

#include <string>

namespace textio {

namespace {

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

// Where one print operation's runs go, looked up once for all of them.
struct Target {
    ChannelColumn* column = nullptr;  // null: the channel names nothing open
    FileChannel* file = nullptr;      // null: the console channel
};

Target target_of(TextServices& s, TextChannel channel) {
    if (channel == console_channel) {
        if (!s.console.set_up) set_up_console(s);
        return {&s.console.column, nullptr};
    }
    FileChannel* file = s.files.open_channel(channel);
    return {file != nullptr ? &file->column : nullptr, file};
}

// The write step for one run on a target that exists.
TextStatus write_run(TextServices& s, const Target& to, const Run& run) {
    if (to.file != nullptr) {
        s.last_status = status_ok;
        if (s.files.write_open_channel(*to.file, run.bytes.data(), run.bytes.size()) != status_ok)
            return s.last_status;
    } else {
        // A failed plain write ends silently; the next run tries again.
        if (s.console.plain.write_once != nullptr) {
            s.console.plain.write_all(run.bytes.data(), run.bytes.size());
        } else {
            console_channel_write(s, run.bytes.data(), run.bytes.size());
        }
    }
    advance_column(*to.column, run.bytes.size(), run.after_break);
    return s.last_status = status_ok;
}

TextStatus zone_step(TextServices& s, const Target& to) {
    const uint32_t m = to.column->column;
    uint32_t zone = (m + 14) / 14 * 14 + 1;
    if (to.column->line_width != 0 && zone + 14 > to.column->line_width) zone = 1;
    if (zone <= m + 1) return write_run(s, to, line_end_run);
    const std::string pad(zone - m - 1, ' ');
    return write_run(s, to, plain_run(pad));
}

TextStatus flags_step(TextServices& s, const Target& to, int flags) {
    if ((flags & (flag_line_end | flag_line_end_too)) != 0) return write_run(s, to, line_end_run);
    if ((flags & flag_zone) != 0) return zone_step(s, to);
    return s.last_status = status_ok;
}

// The item's run and then the flags step; a failed run's status stands even
// when the line end after it is written. A channel that is not open is
// refused whatever there is to write.
TextStatus write_item(TextServices& s, TextChannel channel, const Run& run, int flags) {
    const Target to = target_of(s, channel);
    if (to.column == nullptr) return s.last_status = status_bad_call;
    const TextStatus status = run.bytes.empty() ? status_ok : write_run(s, to, run);
    const TextStatus after = flags_step(s, to, flags);
    return s.last_status = status != status_ok ? status : after;
}

}  // namespace

void console_channel_write(TextServices& s, const char* bytes, std::size_t count) {
    // The writer takes the plain path itself when standard output is no console.
    if (!s.console.set_up) set_up_console(s);
    console_write(writer_target(s), reinterpret_cast<const uint8_t*>(bytes),
                  static_cast<int32_t>(count), false);
}

TextStatus print_run(TextServices& s, TextChannel channel, std::string_view run,
                     int32_t after_break, int flags) {
    return write_item(s, channel, {run, after_break}, flags);
}

}  // namespace textio
