// A file system that passes every call to the platform's and fails the one
// chosen: the Nth open, the Nth write, the Nth write-out or the lock.
#pragma once

#include <memory>
#include <string>

#include "file_stream.h"

namespace testing_support {

struct FaultPlan {
    int fail_open = 0;      // 1-based number of the open to refuse; 0 none
    int fail_write = 0;     // of the write to cut short
    int fail_close = 0;     // of the write-out (at close) that fails
    bool no_locks = false;  // the file system refuses locks as unsupported
    int opens = 0, writes = 0, closes = 0;
};

class FailingFileSystem final : public textio::FileSystem {
  public:
    explicit FailingFileSystem(FaultPlan& plan) : plan_(plan) {}

    std::unique_ptr<textio::FileStream> open(const std::string& name, const char* mode,
                                             std::size_t buffer_size) override {
        if (++plan_.opens == plan_.fail_open) return nullptr;
        auto real = platform_.open(name, mode, buffer_size);
        if (!real) return nullptr;
        return std::make_unique<Stream>(std::move(real), plan_);
    }

  private:
    class Stream final : public textio::FileStream {
      public:
        Stream(std::unique_ptr<textio::FileStream> real, FaultPlan& plan)
            : real_(std::move(real)), plan_(plan) {}

      protected:
        // No put area of its own: every write comes here and is counted.
        std::size_t write_beyond(const char* bytes, std::size_t count) override {
            if (++plan_.writes == plan_.fail_write) {
                // Part of the run reaches the file, as with a disk that fills up.
                return real_->write(bytes, count / 2);
            }
            return real_->write(bytes, count);
        }

      public:
        int64_t end_position() override { return real_->end_position(); }
        textio::FileLock lock(std::chrono::milliseconds limit) override {
            if (plan_.no_locks) return textio::FileLock::unsupported;
            return real_->lock(limit);
        }
        bool read_tail(std::size_t count, std::string& tail, int64_t& length) override {
            return real_->read_tail(count, tail, length);
        }
        bool write_out() override {
            written_out_ = true;
            if (++plan_.closes == plan_.fail_close) {
                // The bytes reach the file and the call still fails, as on a
                // disk that fills up: the caller must take them out again.
                real_->write_out();
                return false;
            }
            return real_->write_out();
        }
        bool cut_to(int64_t length) override { return real_->cut_to(length); }
        bool close() override {
            // A close after a write-out counts once, as the one write-out it is.
            if (!written_out_ && ++plan_.closes == plan_.fail_close) {
                real_->close();
                return false;
            }
            return real_->close();
        }

      private:
        std::unique_ptr<textio::FileStream> real_;
        FaultPlan& plan_;
        bool written_out_ = false;
    };

    FaultPlan& plan_;
    textio::PlatformFileSystem platform_;
};

}  // namespace testing_support
