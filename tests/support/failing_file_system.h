// A file system that passes every call to the platform's and fails the one
// chosen: the Nth open, the Nth write, the Nth write-out, the lock, or the Nth
// read, set or removal of a crash record. It can also keep the crash records itself, as a
// volume with named streams does, end the process in the middle of a
// write-out or of a block's one write, as a kill does, and let another
// program append to the file at a chosen moment.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "file_stream.h"

namespace testing_support {

// Crash records kept in memory, by file name, in place of the platform's.
using CrashRecordShelf = std::map<std::string, std::string>;

struct FaultPlan {
    int fail_open = 0;      // 1-based number of the open to refuse; 0 none
    int fail_write = 0;     // of the write to cut short
    int fail_close = 0;     // of the write-out (at close) that fails
    bool no_locks = false;  // the file system refuses locks as unsupported
    // The crash record calls to fail, each counted on its own, and how they fail.
    int fail_crash_record_read = 0;
    int fail_crash_record_set = 0;
    int fail_crash_record_remove = 0;
    textio::CrashRecordStatus crash_record_failure = textio::CrashRecordStatus::failed;
    bool no_crash_records = false;      // every crash record call is unsupported, as on FAT
    CrashRecordShelf* shelf = nullptr;  // when set, the crash records are kept there
    // A run killed in its write-out: only this many bytes of what waits reach
    // the file, and the process ends at once (for a forked child); -1 none.
    int64_t die_after = -1;
    // Another program appends `note` to the file, taking no lock, just before
    // the Nth write reaches it (as while that write is held up) or just after
    // the Nth read of the file's tail; 0 none.
    std::string note;
    int note_before_write = 0;
    int note_after_tail_read = 0;
    int opens = 0, writes = 0, closes = 0, tail_reads = 0;
    int crash_record_reads = 0, crash_record_sets = 0, crash_record_removes = 0;
};

class FailingFileSystem final : public textio::FileSystem {
  public:
    explicit FailingFileSystem(FaultPlan& plan) : plan_(plan) {}

    std::unique_ptr<textio::FileStream> open(const std::string& name, const char* mode,
                                             std::size_t buffer_size) override {
        if (++plan_.opens == plan_.fail_open) return nullptr;
        auto real = platform_.open(name, mode, buffer_size);
        if (!real) return nullptr;
        return std::make_unique<Stream>(std::move(real), name, plan_);
    }

  private:
    class Stream final : public textio::FileStream {
      public:
        Stream(std::unique_ptr<textio::FileStream> real, std::string name, FaultPlan& plan)
            : real_(std::move(real)), name_(std::move(name)), plan_(plan) {}

      protected:
        // No put area of its own: every write comes here and is counted.
        std::size_t write_beyond(const char* bytes, std::size_t count) override {
            // A write that goes to the file at once (a block made in memory)
            // is where a kill stops it; held bytes are killed in the write-out.
            if (plan_.die_after >= 0 && !holding_) die_in_write(bytes, count);
            const int write = ++plan_.writes;
            if (write == plan_.note_before_write) append_note();
            if (write == plan_.fail_write) {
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
            const bool read = real_->read_tail(count, tail, length);
            if (++plan_.tail_reads == plan_.note_after_tail_read) append_note();
            return read;
        }
        void hold() override {
            holding_ = true;
            real_->hold();
        }
        std::string_view held() const override { return real_->held(); }

        textio::CrashRecordStatus read_crash_record(std::string& crash_record) override {
            if (auto fault =
                    crash_record_fault(plan_.crash_record_reads, plan_.fail_crash_record_read)) {
                crash_record.clear();
                return *fault;
            }
            if (plan_.shelf == nullptr) return real_->read_crash_record(crash_record);
            const auto kept = plan_.shelf->find(name_);
            if (kept == plan_.shelf->end()) return textio::CrashRecordStatus::absent;
            crash_record = kept->second;
            return textio::CrashRecordStatus::done;
        }
        textio::CrashRecordStatus set_crash_record(std::string_view crash_record) override {
            if (auto fault =
                    crash_record_fault(plan_.crash_record_sets, plan_.fail_crash_record_set))
                return *fault;
            if (plan_.shelf == nullptr) return real_->set_crash_record(crash_record);
            (*plan_.shelf)[name_] = std::string(crash_record);
            return textio::CrashRecordStatus::done;
        }
        textio::CrashRecordStatus remove_crash_record() override {
            if (auto fault =
                    crash_record_fault(plan_.crash_record_removes, plan_.fail_crash_record_remove))
                return *fault;
            if (plan_.shelf == nullptr) return real_->remove_crash_record();
            plan_.shelf->erase(name_);
            return textio::CrashRecordStatus::done;
        }

        bool write_out() override {
            written_out_ = true;
            if (plan_.die_after >= 0) die_in_write_out();
            if (++plan_.closes == plan_.fail_close) {
                // The bytes reach the file and the call still fails, as on a
                // disk that fills up: the caller must take them out again.
                real_->write_out();
                return false;
            }
            return real_->write_out();
        }
        int64_t written() const override { return real_->written(); }
        textio::FileCut cut_to(int64_t length, int64_t expected) override {
            return real_->cut_to(length, expected);
        }
        bool close() override {
            // A close after a write-out counts once, as the one write-out it is.
            if (!written_out_ && ++plan_.closes == plan_.fail_close) {
                real_->close();
                return false;
            }
            return real_->close();
        }

      private:
        // The other program's note, through a descriptor of its own.
        void append_note() const {
            std::ofstream(name_, std::ios::binary | std::ios::app) << plan_.note;
        }

        // The failure planned for this call of a kind, if any.
        const textio::CrashRecordStatus* crash_record_fault(int& calls, int fail) {
            static constexpr textio::CrashRecordStatus unsupported =
                textio::CrashRecordStatus::unsupported;
            if (plan_.no_crash_records) return &unsupported;
            return ++calls == fail ? &plan_.crash_record_failure : nullptr;
        }

        // Only the first `die_after` bytes of a write that goes to the file at
        // once reach it, and the process ends.
        [[noreturn]] void die_in_write(const char* bytes, std::size_t count) {
            const auto through = static_cast<std::size_t>(plan_.die_after);
            real_->write(bytes, through < count ? through : count);
            std::_Exit(0);
        }

        // The file ends after the first `die_after` bytes of the write-out, as
        // a write stopped by a kill leaves it, and so does the process.
        [[noreturn]] void die_in_write_out() {
            const auto count = static_cast<int64_t>(real_->held().size());
            real_->write_out();
            const int64_t end = real_->end_position();
            if (plan_.die_after < count) real_->cut_to(end - count + plan_.die_after, end);
            std::_Exit(0);
        }

        std::unique_ptr<textio::FileStream> real_;
        std::string name_;
        FaultPlan& plan_;
        bool written_out_ = false;
        bool holding_ = false;
    };

    FaultPlan& plan_;
    textio::PlatformFileSystem platform_;
};

}  // namespace testing_support
