// Numbered file channels 1 to 255, opened on a named file, written through the
// print operations and closed again.
#pragma once

#include <array>
#include <chrono>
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

// How long a run waits for another run of the program to finish its block.
inline constexpr std::chrono::milliseconds file_lock_wait{5000};

// Where the file system keeps no records of blocks in flight: what a writer
// killed in the middle of a block left at the end of a file, judged by its
// shape. Given the file's last `window` bytes and its length, how many of
// them to cut.
struct TailRepair {
    std::size_t window = 0;
    std::size_t (*torn_bytes)(std::string_view tail, int64_t length) = nullptr;
};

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
    bool write_failed = false;    // a write since the open was short
    bool recorded = false;        // the file keeps records: the block gets one
    bool whole = false;           // opened with open_append_whole
    bool holding = false;         // a whole channel's printed bytes wait for the close
    bool block_written = false;   // write_block wrote the block
    bool block_recorded = false;  // and set its record first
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
    // As open_append, for a file that only ever holds whole blocks: under the
    // lock that runs of this program take on it, held until the close. A
    // record that a run left on the file when it died in the middle of its
    // block is taken: what it proves torn is cut, and it is removed. Where the
    // file keeps no records at all (or no lock), `repair` (when given) judges
    // the file's end by its shape instead. The stream has no buffer of its
    // own: a block made in memory goes with write_block, and what is printed
    // instead is kept in memory until the close. When another run holds the
    // lock for the whole wait the open fails with status_open_failed, so that
    // nothing is written beside it; so it does when a cut of torn bytes finds
    // the file grown since its tail was read (another program appending
    // without the lock): nothing is cut, and a record that proved the tear
    // stays for the next block.
    TextStatus open_append_whole(std::string_view name, TextChannel channel,
                                 const TailRepair* repair);
    // The device write of a file channel.
    TextStatus channel_write(TextChannel channel, const char* bytes, std::size_t count);
    // The same for a channel already looked up with open_channel. Inline with
    // the stream's put area: the print path's one step per memo text.
    TextStatus write_open_channel(FileChannel& channel, const char* bytes, std::size_t count) {
        if (channel.whole && !channel.holding && !channel.block_written) hold(channel);
        if (channel.stream->write(bytes, count) == count) return record(status_ok);
        channel.write_failed = true;
        return record(status_io_failed);
    }
    // The device write of a whole block made in memory, on a channel opened
    // with open_append_whole that nothing was written to yet: the block is
    // recorded on the file (where it keeps records) and written with one write
    // from the caller's bytes, under the lock; close_channel_whole then removes
    // the record, or cuts a short block out again. On any other channel it is
    // the plain device write.
    TextStatus write_block(TextChannel channel, std::string_view block);
    // Writes out and releases the channel; status_io_failed when the write-out failed.
    TextStatus close_channel(TextChannel channel);
    // As close_channel, for a channel opened with open_append_whole: the
    // block is recorded on the file, written out, and its record removed
    // again, all under the lock. When a write since the open was short or the
    // write-out failed, the file is cut back through the channel's own stream
    // to its length at open, so that it only ever holds whole blocks; but not
    // when it is longer than that length and what the channel wrote (another
    // program appended without the lock): then nothing is cut, the record
    // stays, and the status is status_io_failed as for any block not written.
    TextStatus close_channel_whole(TextChannel channel);
    // Closes every open channel; nothing when no channel was ever opened.
    void close_all_channels();

    // The file system the channels open their files on.
    FileSystem& file_system() { return file_system_; }

    // The open channel of that number, or null.
    FileChannel* open_channel(TextChannel channel) {
        FileChannel* c = slot(channel);
        return c != nullptr && c->open ? c : nullptr;
    }

  private:
    TextStatus record(TextStatus status) { return last_status_ = status; }
    // From the first printed byte on, a whole channel keeps its bytes until the close.
    static void hold(FileChannel& channel) {
        channel.stream->hold();
        channel.holding = true;
    }
    TextStatus open_stream(std::string_view name, TextChannel channel, OpenMode mode,
                           int32_t access, int32_t lock, int32_t record_length,
                           const TailRepair* repair, bool whole);
    FileChannel* slot(TextChannel channel) {
        if (channel < first_file_channel || channel > last_file_channel) return nullptr;
        if (!channels_) return nullptr;
        return &channels_[static_cast<std::size_t>(channel - first_file_channel)];
    }

    FileSystem& file_system_;
    TextStatus& last_status_;
    // Made at the first open: a run that writes no memo needs none.
    std::unique_ptr<FileChannel[]> channels_;
    bool ever_opened_ = false;
};

}  // namespace textio
