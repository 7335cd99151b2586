// Real faults of the platform under the file channels: a full device, a
// file-size limit, and a read-only memo for an ordinary user.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "file_channels.h"
#include "test_files.h"

namespace textio {
namespace {

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

const std::string block(2000, 'm');

// Appends `block` as one memo block would be: open, write, close whole.
TextStatus append_block(const std::string& name) {
    PlatformFileSystem platform;
    TextStatus last = status_ok;
    FileChannels channels(platform, last);
    TextStatus opened = channels.open_append(name, 1);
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

TEST(PlatformFaults, AFullDeviceReportsTheFailedWriteOut) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    std::filesystem::create_symlink("/dev/full", dir.file("memo.txt"));
    EXPECT_EQ(append_block(dir.file("memo.txt")), status_io_failed);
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

}  // namespace
}  // namespace textio
