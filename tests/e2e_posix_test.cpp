// The built program with standard streams that only POSIX systems give it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "expected_files.h"
#include "test_files.h"

namespace {

using testing_support::expected;
using testing_support::read_file;
using testing_support::TempDir;

// Standard input a non-blocking pipe whose writer is slow: the program waits
// for each answer instead of taking the first empty read as the end.
TEST(RedirectedPosix, ANonBlockingInputPipeIsWaitedFor) {
    TempDir dir;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK), 0);
    const std::string out = dir.file("stdout.bin");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[0], 0);
        close(fds[0]);
        close(fds[1]);
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        execl(QLX_PROGRAM, QLX_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[0]);
    for (const char* piece : {"x\n", "2\n2.", "5\n", "S\n"}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_GT(write(fds[1], piece, std::char_traits<char>::length(piece)), 0);
    }
    close(fds[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_file(out), expected("worked.out"));
    EXPECT_EQ(read_file(dir.file("mc-qlx101.txt")), expected("worked.memo"));
}

}  // namespace
