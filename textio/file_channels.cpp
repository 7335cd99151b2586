#include "file_channels.h"

#include <algorithm>
#include <filesystem>

namespace textio {

TextStatus FileChannels::open_file(std::string_view name, OpenMode mode, int32_t access,
                                   int32_t lock, TextChannel channel, int32_t record_length) {
    return open_stream(name, channel, mode, access, lock, record_length, nullptr, false);
}

TextStatus FileChannels::open_append(std::string_view name, TextChannel channel) {
    return open_file(name, mode_append, 0, 0, channel, 0);
}

TextStatus FileChannels::open_append_whole(std::string_view name, TextChannel channel,
                                           const TailRepair* repair) {
    return open_stream(name, channel, mode_append, 0, 0, 0, repair, true);
}

namespace {

// Cuts off what the repair finds torn at the end of the stream's file.
void repair_tail(FileStream& stream, const TailRepair& repair) {
    std::string tail;
    int64_t length = 0;
    if (!stream.read_tail(repair.window, tail, length)) return;
    const std::size_t torn = repair.torn_bytes(tail, length);
    if (torn > 0 && torn <= tail.size()) stream.cut_to(length - static_cast<int64_t>(torn));
}

}  // namespace

TextStatus FileChannels::open_stream(std::string_view name, TextChannel channel, OpenMode mode,
                                     int32_t access, int32_t lock, int32_t record_length,
                                     const TailRepair* repair, bool whole) {
    FileChannel* c = slot(channel);
    if (c == nullptr || c->open) return record(status_bad_call);
    ever_opened_ = true;
    *c = FileChannel{};
    c->mode = mode;
    c->access = access;
    c->lock = lock;
    if (mode >= mode_records && mode <= mode_output) {
        c->record_length = record_length > 0 ? record_length : 128;
    }
    std::string path(name);
    // Names use "/" between folders; a platform with another separator gets its own.
    constexpr auto separator = std::filesystem::path::preferred_separator;
    if constexpr (separator != '/')
        std::replace(path.begin(), path.end(), '/', static_cast<char>(separator));
    // Only appending is built: nothing in the program opens a file otherwise.
    if (mode != mode_append) {
        *c = FileChannel{};
        return record(status_bad_call);
    }
    auto stream = file_system_.open(path, "ab", file_buffer_size);
    if (!stream) {
        *c = FileChannel{};
        return record(status_open_failed);
    }
    if (whole) {
        // A file system without locks still takes the block; a run that keeps
        // the lock too long gets none written beside it.
        if (stream->lock(file_lock_wait) == FileLock::busy) {
            stream->close();
            *c = FileChannel{};
            return record(status_open_failed);
        }
        if (repair != nullptr && repair->torn_bytes != nullptr) repair_tail(*stream, *repair);
    }
    const int64_t length = stream->end_position();
    if (length < 0) {
        stream->close();
        *c = FileChannel{};
        return record(status_bad_call);
    }
    c->length_at_open = length;
    c->stream = std::move(stream);
    c->open = true;
    if (c->access == 0) c->access = 3;
    return record(status_ok);
}

TextStatus FileChannels::channel_write(TextChannel channel, const char* bytes, std::size_t count) {
    FileChannel* c = open_channel(channel);
    if (c == nullptr) return record(status_bad_call);
    return write_open_channel(*c, bytes, count);
}

TextStatus FileChannels::close_channel(TextChannel channel) {
    FileChannel* c = open_channel(channel);
    if (c == nullptr) return record(status_bad_call);
    const bool written = c->stream->close();
    *c = FileChannel{};
    return record(written ? status_ok : status_io_failed);
}

TextStatus FileChannels::close_channel_whole(TextChannel channel) {
    FileChannel* c = open_channel(channel);
    if (c == nullptr) return record(status_bad_call);
    // Cut back before the close: the lock is still held, so the bytes after
    // the length at open are this channel's own.
    const bool whole = !c->write_failed && c->stream->write_out();
    if (!whole) c->stream->cut_to(c->length_at_open);
    const bool closed = c->stream->close();
    *c = FileChannel{};
    return record(whole && closed ? status_ok : status_io_failed);
}

void FileChannels::close_all_channels() {
    if (!ever_opened_) return;
    ever_opened_ = false;
    for (FileChannel& c : channels_) {
        if (c.open) c.stream->close();
        c = FileChannel{};
    }
}

}  // namespace textio
