// The built program with standard streams that only POSIX systems give it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "expected_files.h"
#include "test_files.h"

namespace {

// These run the Linux build itself; another build named in QLX102_PROGRAM
// (the Windows program under Wine) has none of these streams.
#define SKIP_FOR_ANOTHER_BUILD()                                                         \
    if (std::getenv("QLX102_PROGRAM") != nullptr && *std::getenv("QLX102_PROGRAM") != 0) \
    GTEST_SKIP() << "runs the Linux build only"

using testing_support::expected;
using testing_support::read_file;
using testing_support::TempDir;

// Standard input a non-blocking pipe whose writer is slow: the program waits
// for each answer instead of taking the first empty read as the end.
TEST(RedirectedPosix, ANonBlockingInputPipeIsWaitedFor) {
    SKIP_FOR_ANOTHER_BUILD();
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

// Runs `script` with /bin/sh in `dir`; its exit status.
int shell_in(const TempDir& dir, const std::string& script) {
    const std::string command =
        "cd '" + dir.path().string() + "' && /bin/sh -c '" + script + "' 2> stderr.bin";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A reader that stops early: the writes fail, the run writes every memo
// block and ends as usual.
TEST(RedirectedPosix, AClosedOutputPipeIsAFailedWriteNotTheEnd) {
    SKIP_FOR_ANOTHER_BUILD();
    TempDir dir;
    std::string answers = "x\n";
    for (int turn = 0; turn < 20; ++turn)
        answers += std::string("2\n2.5\n") + (turn < 19 ? "C\n" : "S\n");
    testing_support::write_file(dir.file("answers"), answers);
    ASSERT_EQ(shell_in(dir, std::string("{ \"") + QLX_PROGRAM +
                                "\" < answers; echo $? > status; } | head -c 100 > /dev/null"),
              0);
    EXPECT_EQ(read_file(dir.file("status")), "0\n");
    std::string blocks;
    for (int turn = 0; turn < 20; ++turn)
        blocks += expected("worked.memo");
    EXPECT_EQ(read_file(dir.file("mc-qlx101.txt")), blocks);
}

// The help opener is another program: it starts with no signal ignored or
// blocked, whatever this one ignores for itself.
TEST(RedirectedPosix, TheHelpOpenerStartsWithEverySignalAtItsDefault) {
    SKIP_FOR_ANOTHER_BUILD();
    if (!std::filesystem::exists("/proc/self/status")) GTEST_SKIP() << "needs /proc";
    TempDir dir;
    testing_support::write_file(
        dir.file("xdg-open"),
        // Read by the shell itself: a shell blocks every signal for a moment
        // while it forks, so a command it started could see that instead.
        "#!/bin/sh\nwhile read -r name mask; do case $name in SigIgn:|SigBlk:) echo \"$name "
        "$mask\";; esac; done < /proc/$$/status > \"" +
            dir.file("signals.tmp") + "\"\nmv \"" + dir.file("signals.tmp") + "\" \"" +
            dir.file("signals.txt") + "\"\n");
    std::filesystem::permissions(dir.file("xdg-open"), std::filesystem::perms::owner_all);
    testing_support::write_file(dir.file("answers"), "a\n");
    // The shell in between would ignore nothing itself; trap makes it ignore
    // SIGUSR1 too, which the program and its opener inherit.
    ASSERT_EQ(shell_in(dir, std::string("trap \"\" USR1; PATH=\"$PWD:$PATH\" \"") + QLX_PROGRAM +
                                "\" < answers > /dev/null"),
              0);
    for (int k = 0; k < 200 && !std::filesystem::exists(dir.file("signals.txt")); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // The C library keeps the signals between 31 and SIGRTMIN for itself: no
    // program can reset them, so whatever the test runner gave them stays.
    uint64_t reserved = 0;
    for (int sig = 32; sig < SIGRTMIN; ++sig)
        reserved |= uint64_t{1} << (sig - 1);
    std::istringstream lines(read_file(dir.file("signals.txt")));
    int seen = 0;
    for (std::string name, mask; lines >> name >> mask; ++seen) {
        EXPECT_EQ(std::stoull(mask, nullptr, 16) & ~reserved, 0u) << name << " " << mask;
    }
    EXPECT_EQ(seen, 2);
}

}  // namespace
