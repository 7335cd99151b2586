// Real faults of the platform under the file channels: special files in the
// memo's place, a file-size limit, a read-only memo for an ordinary user, an
// append-only memo, two runs writing to one memo at once, and a run killed in
// the middle of its block while another goes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "failing_file_system.h"
#include "file_channels.h"
#include "test_files.h"

namespace textio {
namespace {

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

const std::string block(2000, 'm');

// Appends `block` as one memo block would be: open, write, close whole.
TextStatus append_block(const std::string& name, const std::string& block = ::textio::block) {
    PlatformFileSystem platform;
    TextStatus last = status_ok;
    FileChannels channels(platform, last);
    TextStatus opened = channels.open_append_whole(name, 1, nullptr);
    if (opened != status_ok) return opened;
    channels.channel_write(1, block.data(), block.size());
    return channels.close_channel_whole(1);
}

// Runs `body` in a child process and returns its exit code.
template <typename Body>
int in_child(Body body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(PlatformFaults, OnlyARegularFileTakesABlock) {
    TempDir dir;
    const std::string memo = dir.file("memo.txt");
    // A fifo with no reader, one with a reader, a device, a socket and a
    // folder are refused at once: none may hang the run or swallow the block.
    ASSERT_EQ(mkfifo(memo.c_str(), 0600), 0);
    EXPECT_EQ(append_block(memo), status_open_failed);
    const int reader = open(memo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(append_block(memo), status_open_failed);
    char byte = 0;
    EXPECT_LE(read(reader, &byte, 1), 0) << "a byte of the block reached the fifo";
    close(reader);
    std::filesystem::remove(memo);
    for (const char* device : {"/dev/null", "/dev/full"}) {
        if (!std::filesystem::exists(device)) continue;
        std::filesystem::create_symlink(device, memo);
        EXPECT_EQ(append_block(memo), status_open_failed) << device;
        std::filesystem::remove(memo);
    }
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (memo.size() < sizeof address.sun_path) {
        memo.copy(address.sun_path, memo.size());
        ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(append_block(memo), status_open_failed);
        std::filesystem::remove(memo);
    }
    close(sock);
    std::filesystem::create_directory(memo);
    EXPECT_EQ(append_block(memo), status_open_failed);
    std::filesystem::remove(memo);
    // A link to a regular file is written through.
    write_file(dir.file("real.txt"), "kept\r\n");
    std::filesystem::create_symlink(dir.file("real.txt"), memo);
    EXPECT_EQ(append_block(memo), status_ok);
    EXPECT_EQ(read_file(dir.file("real.txt")), "kept\r\n" + block);
}

TEST(PlatformFaults, AFileSizeLimitLeavesOnlyWholeBlocks) {
    TempDir dir;
    const std::string memo = dir.file("memo.txt");
    write_file(memo, "earlier\r\n");
    const int code = in_child([&] {
        // SIGXFSZ keeps its default action: the file stream must make the
        // write fail instead of letting the signal end the process mid-block.
        rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        return append_block(memo) == status_io_failed ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(read_file(memo), "earlier\r\n");
}

TEST(PlatformFaults, AReadOnlyMemoIsRefusedForAnOrdinaryUser) {
    TempDir dir;
    const std::string memo = dir.file("memo.txt");
    write_file(memo, "kept\r\n");
    std::filesystem::permissions(memo, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    // Root may write anything, so the check runs as the unprivileged "nobody".
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    const int code = in_child([&] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 2;
        return append_block(memo) == status_open_failed ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(read_file(memo), "kept\r\n");
}

// A pipe whose reading end waits for one byte: one process tells another
// that it has got so far.
struct Signal {
    int fds[2] = {-1, -1};
    Signal() { EXPECT_EQ(pipe(fds), 0); }
    ~Signal() {
        close(fds[0]);
        close(fds[1]);
    }
    void give() { EXPECT_EQ(write(fds[1], "x", 1), 1); }
    void wait() {
        char byte = 0;
        EXPECT_EQ(read(fds[0], &byte, 1), 1);
    }
};

TEST(PlatformFaults, ARunsFailedBlockNeverTakesAnotherRunsBlock) {
    TempDir dir;
    const std::string memo = dir.file("memo.txt");
    write_file(memo, "earlier\r\n");
    const std::string theirs(1500, 't');
    Signal locked;
    Signal started;
    // Forked first: a child forked later would share the first run's open
    // file, and with it the lock.
    const pid_t other = fork();
    if (other == 0) {
        // The second run: its block goes in once the first run is done.
        locked.wait();
        started.give();
        _exit(append_block(memo, theirs) == status_ok ? 0 : 1);
    }
    testing_support::FaultPlan plan;
    plan.fail_close = 1;
    testing_support::FailingFileSystem failing(plan);
    TextStatus last = status_ok;
    FileChannels channels(failing, last);
    ASSERT_EQ(channels.open_append_whole(memo, 1, nullptr), status_ok);
    channels.channel_write(1, block.data(), block.size());
    locked.give();
    started.wait();
    // Long enough for the second run to be waiting for the lock.
    usleep(200'000);
    EXPECT_EQ(channels.close_channel_whole(1), status_io_failed);
    int status = 0;
    waitpid(other, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_file(memo), "earlier\r\n" + theirs);
}

TEST(PlatformFaults, ARunHoldingTheLockTooLongGetsNothingWrittenBesideIt) {
    TempDir dir;
    const std::string memo = dir.file("memo.txt");
    write_file(memo, "earlier\r\n");
    PlatformFileSystem platform;
    TextStatus last = status_ok;
    FileChannels channels(platform, last);
    // As a run stopped with Ctrl+Z in the middle of its block. The child
    // shares this open file, lock and all, as a separate run would not; it
    // opens the file anew, which is what counts.
    ASSERT_EQ(channels.open_append_whole(memo, 1, nullptr), status_ok);
    const int code = in_child([&] { return append_block(memo) == status_open_failed ? 0 : 1; });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(channels.close_channel_whole(1), status_ok);
    EXPECT_EQ(read_file(memo), "earlier\r\n");
}

// The platform's crash records, through the channels: a run killed in the middle of
// its block, as a kill stops a write (between pages), while another run is
// between two of its blocks.
TEST(PlatformFaults, ARunKilledInItsBlockLeavesNothingOnceTheOtherRunGoesOn) {
    TempDir dir;
    const std::string memo = dir.file("memo.txt");
    {
        write_file(memo, "");
        PlatformFileSystem platform;
        auto probe = platform.open(memo, "ab", 0);
        if (probe->set_crash_record("probe") != CrashRecordStatus::done)
            GTEST_SKIP() << "the temporary folder's file system keeps no crash records";
        probe->remove_crash_record();
    }
    const std::string ours(1500, 'o');
    const std::string theirs(3000, 't');
    struct Kill {
        const char* what;
        int64_t through;  // how much of the killed run's block reaches the file
    };
    // The block printed and held until the close, or made in memory and
    // written at once: a kill stops either write the same way.
    for (const bool made_in_memory : {false, true})
        for (const Kill kill : {Kill{"torn at a page boundary", 4096 - 2 * 1500},
                                Kill{"killed before its first byte", 0}}) {
            write_file(memo, "");
            PlatformFileSystem platform;
            TextStatus last = status_ok;
            FileChannels channels(platform, last);
            auto append = [&] {
                ASSERT_EQ(channels.open_append_whole(memo, 1, nullptr), status_ok);
                channels.channel_write(1, ours.data(), ours.size());
                ASSERT_EQ(channels.close_channel_whole(1), status_ok);
            };
            append();
            append();
            const int code = in_child([&] {
                testing_support::FaultPlan plan;
                plan.die_after = kill.through;
                testing_support::FailingFileSystem failing(plan);
                TextStatus child_last = status_ok;
                FileChannels killed(failing, child_last);
                if (killed.open_append_whole(memo, 1, nullptr) != status_ok) return 1;
                if (made_in_memory) {
                    killed.write_block(1, theirs);
                } else {
                    killed.channel_write(1, theirs.data(), theirs.size());
                }
                killed.close_channel_whole(1);
                return 2;  // not reached: the write ends the process
            });
            ASSERT_EQ(code, 0) << kill.what;
            ASSERT_EQ(read_file(memo).size(), static_cast<std::size_t>(3000 + kill.through))
                << kill.what;
            append();
            EXPECT_EQ(read_file(memo), ours + ours + ours) << kill.what;
            std::string crash_record;
            EXPECT_EQ(platform.open(memo, "ab", 0)->read_crash_record(crash_record),
                      CrashRecordStatus::absent)
                << kill.what;
        }
}

TEST(PlatformFaults, AnAppendOnlyMemoTakesBlocksWithoutCrashRecords) {
    TempDir dir;
    const std::string memo = dir.file("memo.txt");
    write_file(memo, "earlier\r\n");
    // Only where the file system and the rights allow the flag (root on ext4).
    if (std::system(("chattr +a '" + memo + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no append-only file could be made here (chattr +a needs root, and a file "
                        "system with the flag)";
    const TextStatus appended = append_block(memo);
    EXPECT_EQ(std::system(("chattr -a '" + memo + "'").c_str()), 0)
        << "the flag could not be taken off";
    EXPECT_EQ(appended, status_ok);
    EXPECT_EQ(read_file(memo), "earlier\r\n" + block);
}

}  // namespace
}  // namespace textio
