// Numbered file channels 1 to 255, opened on a named file, written through the
// print operations and closed again.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "file_stream.h"
#include "text_status.h"

namespace textio {

using OpenMode = int32_t;
inline constexpr OpenMode mode_bytes = 0;
inline constexpr OpenMode mode_records = 1;
inline constexpr OpenMode mode_input = 2;
inline constexpr OpenMode mode_output = 3;
inline constexpr OpenMode mode_append = 4;

inline constexpr std::size_t file_buffer_size = 8192;

// The print operations' bookkeeping of one channel.
struct ChannelColumn {
    uint32_t column = 0;      // bytes since the last carriage return or line feed
    uint32_t line_width = 0;  // 0: no limit
};

struct FileChannel {
    bool open = false;
    OpenMode mode = 0;
    int32_t record_length = 0;
    int32_t access = 0;
    int32_t lock = 0;
    int64_t length_at_open = -1;
    ChannelColumn column;
    std::unique_ptr<FileStream> stream;
    std::string name;           // as opened, so a failed block can be cut off again
    bool write_failed = false;  // a write since the open was short
};

class FileChannels {
  public:
    FileChannels(FileSystem& file_system, TextStatus& last_status)
        : file_system_(file_system), last_status_(last_status) {}
    FileChannels(const FileChannels&) = delete;
    FileChannels& operator=(const FileChannels&) = delete;

    TextStatus open_file(std::string_view name, OpenMode mode, int32_t access, int32_t lock,
                         TextChannel channel, int32_t record_length);
    TextStatus open_append(std::string_view name, TextChannel channel);
    // The device write of a file channel.
    TextStatus channel_write(TextChannel channel, const char* bytes, std::size_t count);
    // The same for a channel already looked up with open_channel.
    TextStatus write_open_channel(FileChannel& channel, const char* bytes, std::size_t count);
    // Writes out and releases the channel; status_io_failed when the write-out failed.
    TextStatus close_channel(TextChannel channel);
    // As close_channel, but when a write since the open was short or the
    // write-out failed, the file is cut back to its length at open, so that it
    // only ever holds whole blocks.
    TextStatus close_channel_whole(TextChannel channel);
    // Closes every open channel; nothing when no channel was ever opened.
    void close_all_channels();

    // The file system the channels open their files on.
    FileSystem& file_system() { return file_system_; }

    // The open channel of that number, or null.
    FileChannel* open_channel(TextChannel channel);

  private:
    TextStatus record(TextStatus status) { return last_status_ = status; }
    FileChannel* slot(TextChannel channel);

    FileSystem& file_system_;
    TextStatus& last_status_;
    std::array<FileChannel, last_file_channel> channels_;
    bool ever_opened_ = false;
};

}  // namespace textio
