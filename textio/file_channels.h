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

// Where the file system keeps no crash records: what a writer killed in the
// middle of a block left at the end of a file, judged by its shape. Given the
// file's last `window` bytes and its length, how many of them to cut.
struct TailRepair {
    std::size_t window = 0;
    std::size_t (*torn_bytes)(std::string_view tail, int64_t length) = nullptr;
};

// The print operations' bookkeeping of one channel.
struct ChannelColumn {
    uint32_t column = 0;      // bytes since the last carriage return or line feed
    uint32_t line_width = 0;  // 0: no limit
};

// Where a channel stands between its open and its close: one value, changed
// only by the transitions here.
//
//   closed --open_file--> plain
//   closed --open_append_whole--> nothing written
//       --a printed byte--> holding (the bytes wait in memory for the close)
//       --write_block--> block written (from the caller's bytes)
//       --a write that falls short--> short (the close takes the block out)
//
// A close resets the whole channel, closed again. A whole channel's crash
// record goes along: none where the file keeps none (or the lock is not held),
// due while the block is to get one, set once it is on the file.
class ChannelState {
  public:
    bool open() const { return stage_ != Stage::closed; }
    bool whole() const { return stage_ >= Stage::nothing_written; }
    bool nothing_written() const { return stage_ == Stage::nothing_written; }
    bool fell_short() const { return stage_ == Stage::fell_short; }
    bool crash_record_due() const { return crash_record_ == CrashRecordOnFile::due; }
    bool crash_record_set() const { return crash_record_ == CrashRecordOnFile::set; }

    void opened_plain() { become(Stage::plain, CrashRecordOnFile::none); }
    void opened_whole(bool crash_records_kept) {
        become(Stage::nothing_written,
               crash_records_kept ? CrashRecordOnFile::due : CrashRecordOnFile::none);
    }
    // The first printed byte of a whole channel: printed bytes are held from now on.
    void holding() { become(Stage::holding, crash_record_); }
    // The block was written; its crash record was set on the file first, or
    // could not be (the block goes as it would without crash records).
    void block_written(bool crash_record_set) {
        become(Stage::block_written,
               crash_record_set ? CrashRecordOnFile::set : CrashRecordOnFile::none);
    }
    // The held block's crash record, set at the close, or not.
    void crash_record_set_at_close(bool set) {
        become(stage_, set ? CrashRecordOnFile::set : CrashRecordOnFile::none);
    }
    // A plain channel goes on as it was; a whole one's block comes out again.
    void write_fell_short() {
        if (whole()) become(Stage::fell_short, crash_record_);
    }

  private:
    // In this order: every stage from nothing_written on is a whole channel's.
    enum class Stage : uint8_t {
        closed,
        plain,
        nothing_written,
        holding,
        block_written,
        fell_short
    };
    enum class CrashRecordOnFile : uint8_t { none, due, set };
    void become(Stage stage, CrashRecordOnFile crash_record) {
        stage_ = stage;
        crash_record_ = crash_record;
    }

    Stage stage_ = Stage::closed;
    CrashRecordOnFile crash_record_ = CrashRecordOnFile::none;
};

struct FileChannel {
    ChannelState state;
    OpenMode mode = 0;
    int32_t record_length = 0;
    int32_t access = 0;
    int32_t lock = 0;
    int64_t length_at_open = -1;
    ChannelColumn column;
    std::unique_ptr<FileStream> stream;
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
    // crash record that a run left on the file when it died in the middle of
    // its block is taken: what it proves torn is cut, and it is removed. Where
    // the file keeps no crash records at all (or no lock), `repair` (when
    // given) judges the file's end by its shape instead. The stream has no buffer of its
    // own: a block made in memory goes with write_block, and what is printed
    // instead is kept in memory until the close. When another run holds the
    // lock for the whole wait the open fails with status_open_failed, so that
    // nothing is written beside it; so it does when a cut of torn bytes finds
    // the file grown since its tail was read (another program appending
    // without the lock): nothing is cut, and a crash record that proved the
    // tear stays for the next block.
    TextStatus open_append_whole(std::string_view name, TextChannel channel,
                                 const TailRepair* repair);
    // The device write of a file channel.
    TextStatus channel_write(TextChannel channel, const char* bytes, std::size_t count);
    // The same for a channel already looked up with open_channel. Inline with
    // the stream's put area: the print path's one step per memo text.
    TextStatus write_open_channel(FileChannel& channel, const char* bytes, std::size_t count) {
        // From the first printed byte on, a whole channel keeps its bytes
        // until the close.
        if (channel.state.nothing_written()) {
            channel.stream->hold();
            channel.state.holding();
        }
        if (channel.stream->write(bytes, count) == count) return report(status_ok);
        channel.state.write_fell_short();
        return report(status_io_failed);
    }
    // The device write of a whole block made in memory, on a channel opened
    // with open_append_whole that nothing was written to yet: the block's
    // crash record is set on the file (where it keeps them) and the block
    // written with one write from the caller's bytes, under the lock;
    // close_channel_whole then removes the crash record, or cuts a short block
    // out again. On any other channel it is the plain device write.
    TextStatus write_block(TextChannel channel, std::string_view block);
    // Writes out and releases the channel; status_io_failed when the write-out failed.
    TextStatus close_channel(TextChannel channel);
    // As close_channel, for a channel opened with open_append_whole: the
    // held block's crash record is set on the file, the block written out,
    // and its crash record removed again, all under the lock. When a write
    // since the open was short or the write-out failed, the file is cut back
    // through the channel's own stream to its length at open, so that it only
    // ever holds whole blocks; but not when it is longer than that length and
    // what the channel wrote (another program appended without the lock):
    // then nothing is cut, the crash record stays, and the status is
    // status_io_failed as for any block not written.
    TextStatus close_channel_whole(TextChannel channel);
    // Closes every open channel; nothing when no channel was ever opened.
    void close_all_channels();

    // The file system the channels open their files on.
    FileSystem& file_system() { return file_system_; }

    // The open channel of that number, or null.
    FileChannel* open_channel(TextChannel channel) {
        FileChannel* c = slot(channel);
        return c != nullptr && c->state.open() ? c : nullptr;
    }

  private:
    // Every operation's status is the last status too.
    TextStatus report(TextStatus status) { return last_status_ = status; }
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
