#include "file_channels.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "crash_record.h"
#include "failing_file_system.h"
#include "test_files.h"

namespace textio {
namespace {

using testing_support::CrashRecordShelf;
using testing_support::FailingFileSystem;
using testing_support::FaultPlan;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

class FileChannelsTest : public ::testing::Test {
  protected:
    TempDir dir;
    PlatformFileSystem platform;
    TextStatus last = status_ok;
    FileChannels channels{platform, last};

    TextStatus write(TextChannel channel, std::string_view bytes) {
        return channels.channel_write(channel, bytes.data(), bytes.size());
    }
};

TEST_F(FileChannelsTest, BadChannelNumbersAndClosedChannelsAreRefused) {
    const std::string memo = dir.file("memo.txt");
    for (TextChannel channel : {0, 256, -5, -2}) {
        EXPECT_EQ(channels.open_append(memo, channel), status_bad_call) << channel;
        EXPECT_EQ(last, status_bad_call);
        EXPECT_EQ(write(channel, "x"), status_bad_call);
        EXPECT_EQ(channels.close_channel(channel), status_bad_call);
    }
    EXPECT_EQ(write(1, "x"), status_bad_call);
    EXPECT_EQ(channels.close_channel(1), status_bad_call);
    EXPECT_FALSE(std::filesystem::exists(memo));
}

TEST_F(FileChannelsTest, ModesOtherThanAppendAreNotOpened) {
    for (OpenMode mode : {-1, 0, 1, 2, 3, 5}) {
        EXPECT_EQ(channels.open_file(dir.file("f"), mode, 0, 0, 1, 0), status_bad_call) << mode;
        EXPECT_EQ(channels.open_channel(1), nullptr);
    }
}

TEST_F(FileChannelsTest, AppendsAfterTheLastByteAndCreatesWhenMissing) {
    const std::string memo = dir.file("memo.txt");
    ASSERT_EQ(channels.open_append(memo, 1), status_ok);
    EXPECT_EQ(channels.open_channel(1)->access, 3);
    EXPECT_EQ(channels.open_channel(1)->length_at_open, 0);
    EXPECT_EQ(write(1, "abc\r\n"), status_ok);
    EXPECT_EQ(channels.close_channel(1), status_ok);
    EXPECT_EQ(read_file(memo), "abc\r\n");

    write_file(memo, "no line end");
    ASSERT_EQ(channels.open_append(memo, 7), status_ok);
    EXPECT_EQ(channels.open_channel(7)->length_at_open, 11);
    EXPECT_EQ(write(7, "+more"), status_ok);
    EXPECT_EQ(channels.close_channel(7), status_ok);
    EXPECT_EQ(read_file(memo), "no line end+more");
}

TEST_F(FileChannelsTest, OpenOnAnOpenChannelKeepsTheFirstFile) {
    const std::string first = dir.file("first.txt");
    const std::string second = dir.file("second.txt");
    ASSERT_EQ(channels.open_append(first, 1), status_ok);
    EXPECT_EQ(write(1, "one"), status_ok);
    EXPECT_EQ(channels.open_append(second, 1), status_bad_call);
    EXPECT_EQ(write(1, "two"), status_ok);
    EXPECT_EQ(channels.close_channel(1), status_ok);
    EXPECT_EQ(read_file(first), "onetwo");
    EXPECT_FALSE(std::filesystem::exists(second));
}

TEST_F(FileChannelsTest, PlatformRefusalsReportOpenFailed) {
    std::filesystem::create_directory(dir.file("folder"));
    EXPECT_EQ(channels.open_append(dir.file("folder"), 1), status_open_failed);
    EXPECT_EQ(channels.open_append("", 1), status_open_failed);
    EXPECT_EQ(channels.open_append(dir.file("missing/memo.txt"), 1), status_open_failed);
    EXPECT_EQ(channels.open_channel(1), nullptr);
    EXPECT_EQ(write(1, "x"), status_bad_call);
}

TEST_F(FileChannelsTest, NamesWithSlashesAreOpenedAsGiven) {
    std::filesystem::create_directory(dir.file("sub"));
    ASSERT_EQ(channels.open_append(dir.file("sub") + "/memo.txt", 1), status_ok);
    EXPECT_EQ(channels.close_channel(1), status_ok);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "sub" / "memo.txt"));
}

TEST_F(FileChannelsTest, CloseAllWritesOutEveryOpenChannel) {
    ASSERT_EQ(channels.open_append(dir.file("a"), 1), status_ok);
    ASSERT_EQ(channels.open_append(dir.file("b"), 255), status_ok);
    write(1, "A");
    write(255, "B");
    channels.close_all_channels();
    EXPECT_EQ(read_file(dir.file("a")), "A");
    EXPECT_EQ(read_file(dir.file("b")), "B");
    EXPECT_EQ(channels.open_channel(1), nullptr);
    EXPECT_EQ(channels.close_channel(255), status_bad_call);
}

TEST(FileChannelFaults, AFailedStepTakesTheWholeBlockOut) {
    // Every write, the open and the close fail in turn; the file keeps only
    // what was there before the block.
    for (int step = 0; step < 5; ++step) {
        TempDir dir;
        const std::string memo = dir.file("memo.txt");
        write_file(memo, "earlier block\r\n");
        FaultPlan plan;
        if (step == 0) plan.fail_open = 1;
        if (step >= 1 && step <= 3) plan.fail_write = step;
        if (step == 4) plan.fail_close = 1;
        FailingFileSystem file_system(plan);
        TextStatus last = status_ok;
        FileChannels channels(file_system, last);
        const TextStatus opened = channels.open_append_whole(memo, 1, nullptr);
        if (step == 0) {
            EXPECT_EQ(opened, status_open_failed);
        } else {
            ASSERT_EQ(opened, status_ok);
            for (std::string_view line : {"one\r\n", "two\r\n", "three\r\n"}) {
                channels.channel_write(1, line.data(), line.size());
            }
            EXPECT_EQ(channels.close_channel_whole(1), status_io_failed) << step;
        }
        EXPECT_EQ(read_file(memo), "earlier block\r\n") << step;
    }
}

// A block made in memory: one write from the caller's bytes, its crash record
// set before it where the file keeps them, and gone once the block is whole.
TEST(FileChannelFaults, ABlockMadeInMemoryIsOneWriteUnderItsCrashRecordOrNothing) {
    struct Case {
        const char* what;
        int fail_write;
        int fail_close;
        int fail_crash_record_set;
        TextStatus closed;
        bool kept;
    };
    const Case cases[] = {
        {"nothing fails", 0, 0, 0, status_ok, true},
        {"the write is short", 1, 0, 0, status_io_failed, false},
        {"the write-out fails", 0, 1, 0, status_io_failed, false},
        {"the crash record cannot be set", 0, 0, 1, status_ok, true},
    };
    const std::string block = "one\r\ntwo\r\nthree\r\n";
    for (const Case& c : cases) {
        TempDir dir;
        const std::string memo = dir.file("memo.txt");
        write_file(memo, "earlier block\r\n");
        CrashRecordShelf shelf;
        std::string crash_record_during_write;
        FaultPlan plan;
        plan.shelf = &shelf;
        plan.fail_write = c.fail_write;
        plan.fail_close = c.fail_close;
        plan.fail_crash_record_set = c.fail_crash_record_set;
        FailingFileSystem file_system(plan);
        TextStatus last = status_ok;
        FileChannels channels(file_system, last);
        ASSERT_EQ(channels.open_append_whole(memo, 1, nullptr), status_ok) << c.what;
        channels.write_block(1, block);
        EXPECT_EQ(plan.writes, 1) << c.what;
        if (c.fail_crash_record_set == 0) {
            EXPECT_EQ(shelf[memo], crash_record_text(15, block)) << c.what;
        }
        EXPECT_EQ(channels.close_channel_whole(1), c.closed) << c.what;
        EXPECT_EQ(read_file(memo), c.kept ? "earlier block\r\n" + block : "earlier block\r\n")
            << c.what;
        EXPECT_EQ(shelf.count(memo), 0u) << c.what;
    }
}

TEST(FileChannelFaults, AWholeBlockStays) {
    TempDir dir;
    const std::string memo = dir.file("memo.txt");
    FaultPlan plan;
    FailingFileSystem file_system(plan);
    TextStatus last = status_ok;
    FileChannels channels(file_system, last);
    ASSERT_EQ(channels.open_append(memo, 1), status_ok);
    channels.channel_write(1, "block", 5);
    EXPECT_EQ(channels.close_channel_whole(1), status_ok);
    EXPECT_EQ(read_file(memo), "block");
}

TEST(FileChannelFaults, AFileSystemWithoutLocksStillTakesTheBlock) {
    TempDir dir;
    const std::string memo = dir.file("memo.txt");
    CrashRecordShelf shelf;
    shelf[memo] = crash_record_text(0, "block");
    FaultPlan plan;
    plan.no_locks = true;
    plan.shelf = &shelf;
    FailingFileSystem file_system(plan);
    TextStatus last = status_ok;
    FileChannels channels(file_system, last);
    ASSERT_EQ(channels.open_append_whole(memo, 1, nullptr), status_ok);
    channels.channel_write(1, "block", 5);
    EXPECT_EQ(channels.close_channel_whole(1), status_ok);
    EXPECT_EQ(read_file(memo), "block");
    // Without the lock a crash record may be another run's, of a block still
    // being written: none is read, set or removed.
    EXPECT_EQ(plan.crash_record_reads + plan.crash_record_sets + plan.crash_record_removes, 0);
    EXPECT_EQ(shelf[memo], crash_record_text(0, "block"));
}

// Appends "block" as a whole block to `memo` through `plan`'s file system.
TextStatus append_whole(const std::string& memo, FaultPlan& plan) {
    FailingFileSystem file_system(plan);
    TextStatus last = status_ok;
    FileChannels channels(file_system, last);
    const TextStatus opened = channels.open_append_whole(memo, 1, nullptr);
    if (opened != status_ok) return opened;
    channels.channel_write(1, "block", 5);
    return channels.close_channel_whole(1);
}

TEST(FileChannelFaults, TheCrashRecordIsSetForTheBlockAndRemovedAfterIt) {
    TempDir dir;
    const std::string memo = dir.file("memo.txt");
    write_file(memo, "earlier\r\n");
    CrashRecordShelf shelf;
    FaultPlan plan;
    plan.shelf = &shelf;
    ASSERT_EQ(append_whole(memo, plan), status_ok);
    EXPECT_EQ(read_file(memo), "earlier\r\nblock");
    EXPECT_EQ(plan.crash_record_reads, 1);
    EXPECT_EQ(plan.crash_record_sets, 1);
    EXPECT_EQ(plan.crash_record_removes, 1);
    EXPECT_TRUE(shelf.empty());
    // A block whose write-out fails is cut back, and its crash record goes too.
    plan.fail_close = plan.closes + 1;
    EXPECT_EQ(append_whole(memo, plan), status_io_failed);
    EXPECT_EQ(read_file(memo), "earlier\r\nblock");
    EXPECT_TRUE(shelf.empty());
    // A block that never got to its write-out never gets a crash record.
    plan.fail_write = plan.writes + 1;
    const int sets = plan.crash_record_sets;
    EXPECT_EQ(append_whole(memo, plan), status_io_failed);
    EXPECT_EQ(plan.crash_record_sets, sets);
    EXPECT_EQ(read_file(memo), "earlier\r\nblock");
}

TEST(FileChannelFaults, ACrashRecordCallThatFailsLeavesTheBlockWhole) {
    // Each crash record call fails in turn, as unsupported and as failing now (no
    // room, a quota, an append-only file): the block is written all the same,
    // and what it leaves behind is taken by the next block.
    for (const CrashRecordStatus failure :
         {CrashRecordStatus::unsupported, CrashRecordStatus::failed}) {
        for (int call = 0; call < 3; ++call) {
            const std::string what = "call " + std::to_string(call) + ", failure " +
                                     std::to_string(static_cast<int>(failure));
            TempDir dir;
            const std::string memo = dir.file("memo.txt");
            write_file(memo, "earlier\r\n");
            CrashRecordShelf shelf;
            FaultPlan plan;
            plan.shelf = &shelf;
            plan.crash_record_failure = failure;
            (call == 0   ? plan.fail_crash_record_read
             : call == 1 ? plan.fail_crash_record_set
                         : plan.fail_crash_record_remove) = 1;
            EXPECT_EQ(append_whole(memo, plan), status_ok) << what;
            EXPECT_EQ(read_file(memo), "earlier\r\nblock") << what;
            EXPECT_EQ(append_whole(memo, plan), status_ok) << what;
            EXPECT_EQ(read_file(memo), "earlier\r\nblockblock") << what;
            EXPECT_TRUE(shelf.empty()) << what;
        }
    }
}

TEST(FileChannelFaults, FailedWriteOutAtPlainCloseIsReported) {
    TempDir dir;
    FaultPlan plan;
    plan.fail_close = 1;
    FailingFileSystem file_system(plan);
    TextStatus last = status_ok;
    FileChannels channels(file_system, last);
    ASSERT_EQ(channels.open_append(dir.file("m"), 1), status_ok);
    EXPECT_EQ(channels.close_channel(1), status_io_failed);
    EXPECT_EQ(last, status_io_failed);
    EXPECT_EQ(channels.open_channel(1), nullptr);
}

}  // namespace
}  // namespace textio
