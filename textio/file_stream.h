// The seam between the file channels and the files they write.
//
// The channels reach their files only through a FileSystem and the
// FileStreams it opens, so tests can make any open, write, close or crash
// record call fail. Everything after the open goes through the stream's own
// descriptor, never the name again: another run may have appended to the file
// in between. (The one exception is a Windows crash record, a stream of the
// file that only has a name; it is opened only while the file's lock is held.)
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace textio {

// Where a write that a kill stops ends: the system stops a write between pages
// once a fatal signal is pending, so at a multiple of the page size from the
// file's start, and no system here has pages smaller than this.
inline constexpr int64_t torn_write_page = 4096;

enum class FileLock {
    held,         // this stream holds the lock
    unsupported,  // the file system keeps no locks: nothing to wait for
    busy,         // another run held it for the whole wait
};

// What became of a cut of the file back to a length.
enum class FileCut {
    done,
    // The file was not the length the caller accounted for: another program
    // wrote to it (taking no lock), so the bytes past that length are not all
    // the caller's, and nothing was cut.
    changed,
    failed,
};

// What became of a call on the crash record that a file keeps beside its bytes
// (an extended attribute, an alternate data stream; crash_record.h).
enum class CrashRecordStatus {
    done,         // read, set or removed
    absent,       // read: the file has none
    unsupported,  // the file system keeps none at all
    failed,       // it keeps them, but not this time: no room, a quota, no right
};

class FileStream {
  public:
    virtual ~FileStream() = default;
    // Hands bytes to the stream's buffer; returns how many it took. Inline,
    // one bounds check and a copy: a memo block is a hundred small writes.
    std::size_t write(const char* bytes, std::size_t count) {
        if (count <= static_cast<std::size_t>(put_end_ - put_)) {
            if (count > 0) std::memcpy(put_, bytes, count);
            put_ += count;
            return count;
        }
        return write_beyond(bytes, count);
    }
    // Moves to the end of the file and returns that position, or -1 when the
    // platform cannot tell. A fresh append stream may report 0 until it is
    // moved, so the length of the file is read this way.
    virtual int64_t end_position() = 0;
    // Takes the advisory lock that only runs of this program take, waiting up
    // to `limit` for another run to release it. Released by close.
    virtual FileLock lock(std::chrono::milliseconds limit) = 0;
    // The last `count` bytes of the file (all of a shorter one) and its
    // length; false when it cannot be read.
    virtual bool read_tail(std::size_t count, std::string& tail, int64_t& length) = 0;
    // From now on every byte written is kept in memory until the write-out,
    // however many there are: a block's crash record is set before its first
    // byte reaches the file.
    virtual void hold() = 0;
    // The bytes that wait for the write-out.
    virtual std::string_view held() const = 0;
    // The crash record kept on the file: read it whole into `crash_record`,
    // set it (in place of any other) and remove it.
    virtual CrashRecordStatus read_crash_record(std::string& crash_record) = 0;
    virtual CrashRecordStatus set_crash_record(std::string_view crash_record) = 0;
    virtual CrashRecordStatus remove_crash_record() = 0;
    // Writes out the buffer; false when that failed.
    virtual bool write_out() = 0;
    // How many bytes this stream has put in the file since it was opened.
    virtual int64_t written() const = 0;
    // Drops the buffered bytes and cuts the file back to `length` bytes, but
    // only while it is exactly `expected` bytes long, read from the file at
    // that moment: a cut takes out only bytes the caller has accounted for.
    virtual FileCut cut_to(int64_t length, int64_t expected) = 0;
    // Writes out the buffer and releases the file; false when that failed.
    virtual bool close() = 0;

  protected:
    // A write that the put area cannot take whole: the stream makes room.
    virtual std::size_t write_beyond(const char* bytes, std::size_t count) = 0;
    // The free part of the stream's buffer, filled by write without a call;
    // a stream without one leaves both null and takes every write itself.
    char* put_ = nullptr;
    char* put_end_ = nullptr;
};

// A stream whose own buffer is its put area. The platform streams differ only
// in how a run reaches the file's end and how they keep a crash record.
class BufferedFileStream : public FileStream {
  public:
    void hold() override { hold_ = true; }
    int64_t written() const override { return written_; }
    std::string_view held() const override {
        if (put_ == nullptr) return {};
        return {buffer_.get(), static_cast<std::size_t>(put_ - buffer_.get())};
    }

  protected:
    explicit BufferedFileStream(std::size_t buffer_size)
        : size_(buffer_size), buffer_(buffer_size > 0 ? new char[buffer_size] : nullptr) {
        empty_buffer();
    }
    // Writes a run at the file's end; how many of its bytes reached the file
    // (fewer when a write failed).
    virtual std::size_t append(const char* bytes, std::size_t count) = 0;
    virtual bool is_open() const = 0;

    std::size_t write_beyond(const char* bytes, std::size_t count) override {
        if (!is_open()) return 0;
        if (hold_) {
            grow(count);
        } else {
            if (!flush()) return 0;
            // A run larger than the whole buffer goes straight to the file.
            if (count > size_) return append_counted(bytes, count) == count ? count : 0;
        }
        std::memcpy(put_, bytes, count);
        put_ += count;
        return count;
    }
    // Drops what is buffered.
    void empty_buffer() {
        put_ = buffer_.get();
        put_end_ = put_ + size_;
    }
    // Writes out what is buffered and empties the buffer.
    bool flush() {
        const auto count = static_cast<std::size_t>(put_ - buffer_.get());
        const bool ok = append_counted(buffer_.get(), count) == count;
        empty_buffer();
        return ok;
    }
    // After the close: no write reaches the buffer any more.
    void release_put_area() { put_ = put_end_ = nullptr; }

  private:
    std::size_t append_counted(const char* bytes, std::size_t count) {
        if (count == 0) return 0;
        const std::size_t taken = append(bytes, count);
        written_ += static_cast<int64_t>(taken);
        return taken;
    }
    // Makes room for `count` more bytes after those held.
    void grow(std::size_t count) {
        const std::size_t used = static_cast<std::size_t>(put_ - buffer_.get());
        std::size_t size = size_ > 0 ? size_ : 1;
        while (size - used < count)
            size *= 2;
        std::unique_ptr<char[]> larger(new char[size]);
        if (used > 0) std::memcpy(larger.get(), buffer_.get(), used);
        buffer_ = std::move(larger);
        size_ = size;
        put_ = buffer_.get() + used;
        put_end_ = buffer_.get() + size_;
    }

    std::size_t size_;
    std::unique_ptr<char[]> buffer_;  // uninitialised: only what was written is read
    bool hold_ = false;               // nothing reaches the file before the write-out
    int64_t written_ = 0;
};

class FileSystem {
  public:
    virtual ~FileSystem() = default;
    // Opens `name` in one of the C library's mode strings ("ab", "rb", ...),
    // fully buffered with `buffer_size` bytes. Null when the platform refuses,
    // and for anything but a regular file: a fifo, a device or a socket in the
    // file's place would hang the program or swallow what it writes.
    virtual std::unique_ptr<FileStream> open(const std::string& name, const char* mode,
                                             std::size_t buffer_size) = 0;
};

// Files of the platform.
class PlatformFileSystem final : public FileSystem {
  public:
    std::unique_ptr<FileStream> open(const std::string& name, const char* mode,
                                     std::size_t buffer_size) override;

  private:
    bool prepared_ = false;  // the platform's once-per-process set-up is done
};

}  // namespace textio
