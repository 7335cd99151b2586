// Files on Windows, through the kernel's file calls: one handle per block,
// the block gathered in the stream's own buffer, every write at the file's
// end, 64-bit positions throughout.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>
#include <memory>
#include <string_view>

#include "file_stream.h"

namespace textio {

namespace {

// The lock covers one byte far past any real end, so that no other program
// is kept from reading or writing the file: only runs of this one ask for it.
constexpr DWORD lock_offset_high = 0x40000000;  // 2^62

OVERLAPPED at_offset(int64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    return at;
}

class WindowsFileStream final : public BufferedFileStream {
  public:
    WindowsFileStream(HANDLE file, bool readable, std::size_t buffer_size)
        : BufferedFileStream(buffer_size), file_(file), readable_(readable) {}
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

    bool write_out() override { return file_ != INVALID_HANDLE_VALUE && flush(); }

    bool cut_to(int64_t length) override {
        if (file_ == INVALID_HANDLE_VALUE || length < 0) return false;
        empty_buffer();
        LARGE_INTEGER at{};
        at.QuadPart = length;
        return SetFilePointerEx(file_, at, nullptr, FILE_BEGIN) && SetEndOfFile(file_);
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
    bool append(const char* bytes, std::size_t count) override {
        std::size_t done = 0;
        while (done < count) {
            OVERLAPPED at{};
            at.Offset = 0xFFFFFFFFu;
            at.OffsetHigh = 0xFFFFFFFFu;
            DWORD n = 0;
            const DWORD chunk =
                count - done > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count - done);
            if (!WriteFile(file_, bytes + done, chunk, &n, &at) || n == 0) return false;
            done += n;
        }
        return true;
    }
    bool is_open() const override { return file_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE file_;
    bool readable_;  // opened for reading too: the tail can be checked
    bool locked_ = false;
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
    bool readable = true;
    HANDLE file = open_handle(name, GENERIC_READ | GENERIC_WRITE);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        readable = false;
        file = open_handle(name, GENERIC_WRITE);
    }
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    // Only a file on a disk: a device or a pipe of that name is no memo.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return nullptr;
    }
    return std::make_unique<WindowsFileStream>(file, readable, buffer_size);
}

}  // namespace textio
