// A file system that passes every call to the platform's and fails the one
// chosen: the Nth open, the Nth write or the Nth close.
#pragma once

#include <memory>
#include <string>

#include "file_stream.h"

namespace testing_support {

struct FaultPlan {
    int fail_open = 0;   // 1-based number of the open to refuse; 0 none
    int fail_write = 0;  // of the write to cut short
    int fail_close = 0;  // of the close whose write-out fails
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
    bool truncate(const std::string& name, int64_t length) override {
        return platform_.truncate(name, length);
    }
    bool read_tail(const std::string& name, std::size_t count, std::string& tail,
                   int64_t& length) override {
        return platform_.read_tail(name, count, tail, length);
    }

  private:
    class Stream final : public textio::FileStream {
      public:
        Stream(std::unique_ptr<textio::FileStream> real, FaultPlan& plan)
            : real_(std::move(real)), plan_(plan) {}
        std::size_t write(const char* bytes, std::size_t count) override {
            if (++plan_.writes == plan_.fail_write) {
                // Part of the run reaches the file, as with a disk that fills up.
                return real_->write(bytes, count / 2);
            }
            return real_->write(bytes, count);
        }
        int64_t end_position() override { return real_->end_position(); }
        bool close() override {
            const bool written = real_->close();
            return ++plan_.closes == plan_.fail_close ? false : written;
        }

      private:
        std::unique_ptr<textio::FileStream> real_;
        FaultPlan& plan_;
    };

    FaultPlan& plan_;
    textio::PlatformFileSystem platform_;
};

}  // namespace testing_support
