// Files on POSIX systems, written with the system calls themselves: one open,
// the block gathered in the stream's own buffer, one write at close, the
// block's crash record through the descriptor (file_stream_crash_record.h). Nothing of
// the C++ library's locale machinery is pulled in for it.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "file_stream.h"
#include "file_stream_crash_record.h"
#include "posix_io.h"

namespace textio {

namespace {

// A file that grows past the process's size limit raises SIGXFSZ, whose
// default action ends the process in the middle of a block. Ignored, the write
// fails instead and the block is taken out again. A handler of the caller's own
// is left alone.
void fail_writes_past_the_size_limit() {
    struct sigaction current {};
    if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        signal(SIGXFSZ, SIG_IGN);
    }
}

void pause_briefly() {
    timespec pause{0, 10'000'000};
    nanosleep(&pause, nullptr);
}

class PosixFileStream final : public BufferedFileStream {
  public:
    PosixFileStream(int fd, bool readable, std::size_t buffer_size)
        : BufferedFileStream(buffer_size), fd_(fd), readable_(readable) {}
    ~PosixFileStream() override { close(); }

    int64_t end_position() override {
        if (fd_ < 0 || !flush()) return -1;
        const off_t end = ::lseek(fd_, 0, SEEK_END);
        return end < 0 ? -1 : static_cast<int64_t>(end);
    }

    // flock, not fcntl locks: those go as soon as any descriptor of the file
    // is closed, and they would keep other programs' locks out as well.
    FileLock lock(std::chrono::milliseconds limit) override {
        if (fd_ < 0) return FileLock::unsupported;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (retry_on_eintr([&] { return ::flock(fd_, LOCK_EX | LOCK_NB); }) == 0) {
                return FileLock::held;
            }
            if (errno != EWOULDBLOCK) return FileLock::unsupported;
            if (std::chrono::steady_clock::now() >= deadline) return FileLock::busy;
            pause_briefly();
        }
    }

    bool read_tail(std::size_t count, std::string& tail, int64_t& length) override {
        if (fd_ < 0 || !readable_) return false;
        struct stat status {};
        if (::fstat(fd_, &status) != 0) return false;
        length = static_cast<int64_t>(status.st_size);
        const int64_t start =
            length > static_cast<int64_t>(count) ? length - static_cast<int64_t>(count) : 0;
        tail.resize(static_cast<std::size_t>(length - start));
        std::size_t got = 0;
        while (got < tail.size()) {
            const ssize_t n = retry_on_eintr([&] {
                return ::pread(fd_, tail.data() + got, tail.size() - got,
                               static_cast<off_t>(start) + static_cast<off_t>(got));
            });
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

    CrashRecordStatus read_crash_record(std::string& crash_record) override {
        if (fd_ < 0) return CrashRecordStatus::failed;
        return crash_records::read(fd_, crash_record);
    }
    CrashRecordStatus set_crash_record(std::string_view crash_record) override {
        if (fd_ < 0) return CrashRecordStatus::failed;
        return crash_records::set(fd_, crash_record);
    }
    CrashRecordStatus remove_crash_record() override {
        if (fd_ < 0) return CrashRecordStatus::failed;
        return crash_records::remove(fd_);
    }

    bool write_out() override { return fd_ >= 0 && flush(); }

    FileCut cut_to(int64_t length, int64_t expected) override {
        if (fd_ < 0 || length < 0) return FileCut::failed;
        empty_buffer();
        struct stat status {};
        if (::fstat(fd_, &status) != 0) return FileCut::failed;
        if (static_cast<int64_t>(status.st_size) != expected) return FileCut::changed;
        const bool cut =
            retry_on_eintr([&] { return ::ftruncate(fd_, static_cast<off_t>(length)); }) == 0;
        return cut ? FileCut::done : FileCut::failed;
    }

    bool close() override {
        if (fd_ < 0) return false;
        const bool written = flush();
        const bool closed = ::close(fd_) == 0;
        fd_ = -1;
        release_put_area();
        return written && closed;
    }

  protected:
    std::size_t append(const char* bytes, std::size_t count) override {
        return write_fully(fd_, bytes, count);
    }
    bool is_open() const override { return fd_ >= 0; }

  private:
    int fd_;
    bool readable_;  // opened for reading too: the tail can be checked
};

int open_retrying(const char* name, int flags) {
    return retry_on_eintr([&] { return ::open(name, flags, 0666); });
}

}  // namespace

std::unique_ptr<FileStream> PlatformFileSystem::open(const std::string& name, const char* mode,
                                                     std::size_t buffer_size) {
    // Only appending is asked for; the other C modes map the same way when needed.
    if (name.empty() || std::string_view(mode) != "ab") return nullptr;
    if (!prepared_) {
        fail_writes_past_the_size_limit();
        prepared_ = true;
    }
    // Without blocking: a fifo in the file's place would wait for a reader.
    constexpr int common = O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    bool readable = true;
    int fd = open_retrying(name.c_str(), O_RDWR | common);
    if (fd < 0 && errno == EACCES) {
        // A file that may be written but not read still takes blocks; only
        // its tail goes unchecked.
        readable = false;
        fd = open_retrying(name.c_str(), O_WRONLY | common);
    }
    if (fd < 0) return nullptr;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<PosixFileStream>(fd, readable, buffer_size);
}

}  // namespace textio
