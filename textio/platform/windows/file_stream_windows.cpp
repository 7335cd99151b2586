// Files on Windows, through the kernel's file calls: one handle per block,
// the block gathered in the stream's own buffer, every write at the file's
// end, 64-bit positions throughout. A block's crash record is the alternate
// data stream "<memo>:qlx102-block", opened by name while the memo's lock is held.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "file_stream.h"

namespace textio {

namespace {

// The lock covers one byte far past any real end, so that no other program
// is kept from reading or writing the file: only runs of this one ask for it.
constexpr DWORD lock_offset_high = 0x40000000;  // 2^62

// The crash record's stream, and the most of it that one of ours can take.
constexpr const char* crash_record_stream = ":qlx102-block";
constexpr DWORD longest_crash_record = 4096;

// What a refused call on the crash record's stream means. A volume without named
// streams (FAT, some network shares) refuses the name or the call; any other
// refusal is one of the moment (no room, a quota, no right).
CrashRecordStatus crash_record_failure(DWORD error) {
    switch (error) {
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_FUNCTION:
        case ERROR_NOT_SUPPORTED:
        case ERROR_DIRECTORY:
            return CrashRecordStatus::unsupported;
        default:
            return CrashRecordStatus::failed;
    }
}

// The name of the crash record's stream of the file `name`. A bare one-letter name
// would read as a drive ("a:qlx102-block"), so a name without a folder is
// taken in the working folder explicitly.
std::string crash_record_name(const std::string& name) {
    const bool in_folder = name.find_first_of("\\/:") != std::string::npos;
    return (in_folder ? name : ".\\" + name) + crash_record_stream;
}

OVERLAPPED at_offset(int64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    return at;
}

class WindowsFileStream final : public BufferedFileStream {
  public:
    WindowsFileStream(HANDLE file, const std::string& name, bool readable, std::size_t buffer_size)
        : BufferedFileStream(buffer_size),
          file_(file),
          crash_record_(crash_record_name(name)),
          readable_(readable) {}
    ~WindowsFileStream() override { close(); }

    int64_t end_position() override {
        LARGE_INTEGER size{};
        if (file_ == INVALID_HANDLE_VALUE || !flush() || !GetFileSizeEx(file_, &size)) return -1;
        return static_cast<int64_t>(size.QuadPart);
    }

    FileLock lock(std::chrono::milliseconds limit) override {
        if (file_ == INVALID_HANDLE_VALUE) return FileLock::unsupported;
        const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(limit.count());
        for (;;) {
            OVERLAPPED at{};
            at.OffsetHigh = lock_offset_high;
            if (LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                           &at)) {
                locked_ = true;
                return FileLock::held;
            }
            if (GetLastError() != ERROR_LOCK_VIOLATION) return FileLock::unsupported;
            if (GetTickCount64() >= deadline) return FileLock::busy;
            Sleep(10);
        }
    }

    bool read_tail(std::size_t count, std::string& tail, int64_t& length) override {
        LARGE_INTEGER size{};
        if (file_ == INVALID_HANDLE_VALUE || !readable_ || !GetFileSizeEx(file_, &size))
            return false;
        length = static_cast<int64_t>(size.QuadPart);
        const int64_t start =
            length > static_cast<int64_t>(count) ? length - static_cast<int64_t>(count) : 0;
        tail.resize(static_cast<std::size_t>(length - start));
        std::size_t got = 0;
        while (got < tail.size()) {
            OVERLAPPED at = at_offset(start + static_cast<int64_t>(got));
            DWORD n = 0;
            if (!ReadFile(file_, tail.data() + got, static_cast<DWORD>(tail.size() - got), &n,
                          &at) ||
                n == 0)
                return false;
            got += n;
        }
        return true;
    }

    CrashRecordStatus read_crash_record(std::string& crash_record) override {
        crash_record.clear();
        if (const CrashRecordStatus kept = crash_records_kept(); kept != CrashRecordStatus::done)
            return kept;
        HANDLE stream = open_crash_record(GENERIC_READ, OPEN_EXISTING);
        if (stream == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND) return CrashRecordStatus::absent;
            return crash_record_failure(error);
        }
        crash_record.resize(longest_crash_record + 1);
        DWORD got = 0;
        bool read = true;
        while (got < crash_record.size()) {
            DWORD n = 0;
            if (!ReadFile(stream, crash_record.data() + got,
                          static_cast<DWORD>(crash_record.size() - got), &n, nullptr)) {
                read = false;
                break;
            }
            if (n == 0) break;
            got += n;
        }
        CloseHandle(stream);
        // One longer than any of ours is read as a crash record that proves nothing.
        crash_record.resize(got > longest_crash_record ? 0 : got);
        return read ? CrashRecordStatus::done : CrashRecordStatus::failed;
    }

    CrashRecordStatus set_crash_record(std::string_view crash_record) override {
        if (const CrashRecordStatus kept = crash_records_kept(); kept != CrashRecordStatus::done)
            return kept;
        HANDLE stream = open_crash_record(GENERIC_WRITE, CREATE_ALWAYS);
        if (stream == INVALID_HANDLE_VALUE) return crash_record_failure(GetLastError());
        DWORD n = 0;
        const bool written = WriteFile(stream, crash_record.data(),
                                       static_cast<DWORD>(crash_record.size()), &n, nullptr) &&
                             n == crash_record.size();
        const bool closed = CloseHandle(stream) != 0;
        return written && closed ? CrashRecordStatus::done : CrashRecordStatus::failed;
    }

    CrashRecordStatus remove_crash_record() override {
        if (const CrashRecordStatus kept = crash_records_kept(); kept != CrashRecordStatus::done)
            return kept;
        if (DeleteFileA(crash_record_.c_str())) return CrashRecordStatus::done;
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return CrashRecordStatus::done;
        return crash_record_failure(error);
    }

    bool write_out() override { return file_ != INVALID_HANDLE_VALUE && flush(); }

    FileCut cut_to(int64_t length, int64_t expected) override {
        if (file_ == INVALID_HANDLE_VALUE || length < 0) return FileCut::failed;
        empty_buffer();
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(file_, &size)) return FileCut::failed;
        if (static_cast<int64_t>(size.QuadPart) != expected) return FileCut::changed;
        LARGE_INTEGER at{};
        at.QuadPart = length;
        const bool cut = SetFilePointerEx(file_, at, nullptr, FILE_BEGIN) && SetEndOfFile(file_);
        return cut ? FileCut::done : FileCut::failed;
    }

    bool close() override {
        if (file_ == INVALID_HANDLE_VALUE) return false;
        const bool written = flush();
        if (locked_) {
            OVERLAPPED at{};
            at.OffsetHigh = lock_offset_high;
            UnlockFileEx(file_, 0, 1, 0, &at);
            locked_ = false;
        }
        const bool closed = CloseHandle(file_) != 0;
        file_ = INVALID_HANDLE_VALUE;
        release_put_area();
        return written && closed;
    }

  protected:
    // Every write lands at the current end of the file, as an append stream's.
    std::size_t append(const char* bytes, std::size_t count) override {
        std::size_t done = 0;
        while (done < count) {
            OVERLAPPED at{};
            at.Offset = 0xFFFFFFFFu;
            at.OffsetHigh = 0xFFFFFFFFu;
            DWORD n = 0;
            const DWORD chunk =
                count - done > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count - done);
            const bool ok = WriteFile(file_, bytes + done, chunk, &n, &at) != 0;
            done += n;
            if (!ok || n == 0) break;
        }
        return done;
    }
    bool is_open() const override { return file_ != INVALID_HANDLE_VALUE; }

  private:
    // Whether the memo's volume keeps named streams: done when it does. Asked
    // of the volume first, because a system without them may take the name
    // as a file's: Wine makes a file called "<memo>:qlx102-block" beside the
    // memo, and reports its folders without named streams (or fails the
    // question with ERROR_INVALID_FUNCTION, on tmpfs).
    CrashRecordStatus crash_records_kept() {
        if (file_ == INVALID_HANDLE_VALUE) return CrashRecordStatus::failed;
        if (!named_streams_) {
            DWORD flags = 0;
            const bool asked = GetVolumeInformationByHandleW(file_, nullptr, 0, nullptr, nullptr,
                                                             &flags, nullptr, 0) != 0;
            named_streams_ = asked && (flags & FILE_NAMED_STREAMS) != 0;
        }
        return *named_streams_ ? CrashRecordStatus::done : CrashRecordStatus::unsupported;
    }

    HANDLE open_crash_record(DWORD access, DWORD disposition) {
        return CreateFileA(crash_record_.c_str(), access,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    HANDLE file_;
    std::string crash_record_;  // the crash record's stream, opened by name
    bool readable_;             // opened for reading too: the tail can be checked
    bool locked_ = false;
    std::optional<bool> named_streams_;  // until asked
};

HANDLE open_handle(const std::string& name, DWORD access) {
    // No sharing restriction: any program may read, write or rename the memo
    // while a block is being written.
    return CreateFileA(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::unique_ptr<FileStream> PlatformFileSystem::open(const std::string& name, const char* mode,
                                                     std::size_t buffer_size) {
    // Only appending is asked for; the other C modes map the same way when needed.
    if (name.empty() || std::string_view(mode) != "ab") return nullptr;
    // The channels name folders with "/"; the system's separator is "\".
    std::string path = name;
    std::replace(path.begin(), path.end(), '/', '\\');
    bool readable = true;
    HANDLE file = open_handle(path, GENERIC_READ | GENERIC_WRITE);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        readable = false;
        file = open_handle(path, GENERIC_WRITE);
    }
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    // Only a file on a disk: a device or a pipe of that name is no memo.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return nullptr;
    }
    return std::make_unique<WindowsFileStream>(file, path, readable, buffer_size);
}

}  // namespace textio
