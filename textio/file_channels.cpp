#include "file_channels.h"

#include <algorithm>

#include "crash_record.h"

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

// Before a block, under the lock: whether a cut of what was found torn was
// refused because the file had grown since it was read.
enum class Repair { kept_or_cut, file_changed };

// Cuts the last `torn` bytes of a file that was `length` bytes long when its
// tail was read, if it still is: a program that appends without the lock may
// have added bytes since, and those are never cut.
Repair cut_torn(FileStream& stream, int64_t length, int64_t torn) {
    return stream.cut_to(length - torn, length) == FileCut::changed ? Repair::file_changed
                                                                    : Repair::kept_or_cut;
}

// Cuts off what the repair finds torn at the end of the stream's file.
Repair repair_tail(FileStream& stream, const TailRepair& repair) {
    std::string tail;
    int64_t length = 0;
    if (!stream.read_tail(repair.window, tail, length)) return Repair::kept_or_cut;
    const std::size_t torn = repair.torn_bytes(tail, length);
    if (torn == 0 || torn > tail.size()) return Repair::kept_or_cut;
    return cut_torn(stream, length, static_cast<int64_t>(torn));
}

// The most of a file's end that a crash record is checked against: far more
// than a block of the memo, and a bound on what a damaged one can make a run
// read.
constexpr int64_t longest_checked_tail = int64_t{1} << 20;

// Cuts the file back to the crash record's start when the bytes from there to
// its end are a proper beginning of its block; keeps it in every other case
// (shorter than the start, longer than the block, other bytes).
Repair cut_what_it_proves(FileStream& stream, const CrashRecord& crash_record) {
    std::string tail;
    int64_t length = 0;
    const int64_t window = std::min(crash_record.length, longest_checked_tail);
    if (!stream.read_tail(static_cast<std::size_t>(window), tail, length))
        return Repair::kept_or_cut;
    if (length <= crash_record.start ||
        length - crash_record.start > static_cast<int64_t>(tail.size()))
        return Repair::kept_or_cut;
    const auto after_start = static_cast<std::size_t>(length - crash_record.start);
    const std::string_view bytes = std::string_view(tail).substr(tail.size() - after_start);
    if (judge_by_crash_record(crash_record, bytes) != CrashVerdict::torn)
        return Repair::kept_or_cut;
    return cut_torn(stream, length, length - crash_record.start);
}

// What a file's crash records say before a block.
struct LeftCrashRecord {
    bool crash_records_kept = false;  // the file keeps them
    Repair repair = Repair::kept_or_cut;
};

// Under the lock, before a block: a crash record still on the file was left
// by a run that died while writing its block. Whether or not it proves
// anything torn, it goes, unless the file grew under the cut it proved: then
// it stays for the next block to judge again.
LeftCrashRecord take_left_crash_record(FileStream& stream) {
    std::string text;
    const CrashRecordStatus left = stream.read_crash_record(text);
    LeftCrashRecord r{left != CrashRecordStatus::unsupported};
    if (left == CrashRecordStatus::done) {
        if (const auto crash_record = read_crash_record(text))
            r.repair = cut_what_it_proves(stream, *crash_record);
        if (r.repair != Repair::file_changed) stream.remove_crash_record();
    }
    return r;
}

}  // namespace

TextStatus FileChannels::open_stream(std::string_view name, TextChannel channel, OpenMode mode,
                                     int32_t access, int32_t lock, int32_t record_length,
                                     const TailRepair* repair, bool whole) {
    if (!channels_ && channel >= first_file_channel && channel <= last_file_channel)
        channels_ = std::make_unique<FileChannel[]>(last_file_channel);
    FileChannel* c = slot(channel);
    if (c == nullptr || c->state.open()) return report(status_bad_call);
    ever_opened_ = true;
    *c = FileChannel{};
    c->mode = mode;
    c->access = access;
    c->lock = lock;
    if (mode >= mode_records && mode <= mode_output) {
        c->record_length = record_length > 0 ? record_length : 128;
    }
    // Names use "/" between folders; a platform with another separator puts
    // its own in their place when it opens the file.
    const std::string path(name);
    // Only appending is built: nothing in the program opens a file otherwise.
    if (mode != mode_append) {
        *c = FileChannel{};
        return report(status_bad_call);
    }
    // A whole block is written from the caller's bytes: no buffer of its own.
    auto stream = file_system_.open(path, "ab", whole ? 0 : file_buffer_size);
    if (!stream) {
        *c = FileChannel{};
        return report(status_open_failed);
    }
    bool crash_records_kept = false;
    if (whole) {
        // A file system without locks still takes the block; a run that keeps
        // the lock too long gets none written beside it.
        const FileLock lock = stream->lock(file_lock_wait);
        if (lock == FileLock::busy) {
            stream->close();
            *c = FileChannel{};
            return report(status_open_failed);
        }
        // Crash records are touched only under the lock: without it, another
        // run's would be that of a block still being written.
        LeftCrashRecord left;
        if (lock == FileLock::held) left = take_left_crash_record(*stream);
        if (!left.crash_records_kept && repair != nullptr && repair->torn_bytes != nullptr)
            left.repair = repair_tail(*stream, *repair);
        // Another program is writing to the file this moment: no block goes
        // beside its bytes, and the dialogue says that none was written.
        if (left.repair == Repair::file_changed) {
            stream->close();
            *c = FileChannel{};
            return report(status_open_failed);
        }
        crash_records_kept = left.crash_records_kept;
    }
    const int64_t length = stream->end_position();
    if (length < 0) {
        stream->close();
        *c = FileChannel{};
        return report(status_bad_call);
    }
    c->length_at_open = length;
    c->stream = std::move(stream);
    if (whole) {
        c->state.opened_whole(crash_records_kept);
    } else {
        c->state.opened_plain();
    }
    if (c->access == 0) c->access = 3;
    return report(status_ok);
}

TextStatus FileChannels::channel_write(TextChannel channel, const char* bytes, std::size_t count) {
    FileChannel* c = open_channel(channel);
    if (c == nullptr) return report(status_bad_call);
    return write_open_channel(*c, bytes, count);
}

TextStatus FileChannels::write_block(TextChannel channel, std::string_view block) {
    FileChannel* c = open_channel(channel);
    if (c == nullptr) return report(status_bad_call);
    if (!c->state.nothing_written()) return write_open_channel(*c, block.data(), block.size());
    // The crash record goes on the file before the block's first byte; one
    // that cannot be set leaves the block to be written as it would be
    // without crash records. An empty block needs none.
    bool crash_record_set = false;
    if (c->state.crash_record_due() && !block.empty()) {
        const std::string text = crash_record_text(c->length_at_open, block);
        crash_record_set = c->stream->set_crash_record(text) == CrashRecordStatus::done;
    }
    c->state.block_written(crash_record_set);
    // Nothing is held and the stream has no buffer: this is the one write.
    if (c->stream->write(block.data(), block.size()) == block.size()) return report(status_ok);
    c->state.write_fell_short();
    return report(status_io_failed);
}

TextStatus FileChannels::close_channel(TextChannel channel) {
    FileChannel* c = open_channel(channel);
    if (c == nullptr) return report(status_bad_call);
    const bool written = c->stream->close();
    *c = FileChannel{};
    return report(written ? status_ok : status_io_failed);
}

TextStatus FileChannels::close_channel_whole(TextChannel channel) {
    FileChannel* c = open_channel(channel);
    if (c == nullptr) return report(status_bad_call);
    // The held block's crash record goes on the file before its first byte;
    // one that cannot be set leaves the block to be written as it would be
    // without crash records. An empty block needs none.
    if (c->state.crash_record_due() && !c->state.fell_short() && !c->stream->held().empty()) {
        const std::string text = crash_record_text(c->length_at_open, c->stream->held());
        c->state.crash_record_set_at_close(c->stream->set_crash_record(text) ==
                                           CrashRecordStatus::done);
    }
    // Cut back before the close, under the lock, and only while the file is
    // as long as this channel made it: a program that takes no lock may have
    // appended meanwhile, and its bytes stay.
    const bool whole = !c->state.fell_short() && c->stream->write_out();
    const bool cut_back =
        whole || c->stream->cut_to(c->length_at_open, c->length_at_open + c->stream->written()) ==
                     FileCut::done;
    // Once the file holds whole blocks again the crash record goes; when the
    // cut failed or was refused it stays, and the next block judges the bytes
    // after its start again.
    if (c->state.crash_record_set() && cut_back) c->stream->remove_crash_record();
    const bool closed = c->stream->close();
    *c = FileChannel{};
    return report(whole && closed ? status_ok : status_io_failed);
}

void FileChannels::close_all_channels() {
    if (!ever_opened_) return;
    ever_opened_ = false;
    for (TextChannel channel = first_file_channel; channel <= last_file_channel; ++channel) {
        FileChannel& c = *slot(channel);
        if (c.state.open()) c.stream->close();
        c = FileChannel{};
    }
}

}  // namespace textio
