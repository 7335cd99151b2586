#include "file_channels.h"

#include <algorithm>
#include <filesystem>

namespace textio {

FileChannel* FileChannels::slot(TextChannel channel) {
    if (channel < first_file_channel || channel > last_file_channel) return nullptr;
    return &channels_[static_cast<std::size_t>(channel - first_file_channel)];
}

FileChannel* FileChannels::open_channel(TextChannel channel) {
    FileChannel* c = slot(channel);
    return c != nullptr && c->open ? c : nullptr;
}

TextStatus FileChannels::open_file(std::string_view name, OpenMode mode, int32_t access,
                                   int32_t lock, TextChannel channel, int32_t record_length) {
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
    const int64_t length = stream->end_position();
    if (length < 0) {
        stream->close();
        *c = FileChannel{};
        return record(status_bad_call);
    }
    c->length_at_open = length;
    c->stream = std::move(stream);
    c->name = std::move(path);
    c->open = true;
    if (c->access == 0) c->access = 3;
    return record(status_ok);
}

TextStatus FileChannels::open_append(std::string_view name, TextChannel channel) {
    return open_file(name, mode_append, 0, 0, channel, 0);
}

TextStatus FileChannels::channel_write(TextChannel channel, const char* bytes, std::size_t count) {
    FileChannel* c = open_channel(channel);
    if (c == nullptr) return record(status_bad_call);
    return write_open_channel(*c, bytes, count);
}

TextStatus FileChannels::write_open_channel(FileChannel& c, const char* bytes, std::size_t count) {
    if (c.stream->write(bytes, count) == count) return record(status_ok);
    c.write_failed = true;
    return record(status_io_failed);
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
    const bool whole = c->stream->close() && !c->write_failed;
    const std::string name = std::move(c->name);
    const int64_t length = c->length_at_open;
    *c = FileChannel{};
    if (whole) return record(status_ok);
    file_system_.truncate(name, length);
    return record(status_io_failed);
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
