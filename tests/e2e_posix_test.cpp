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
#include <vector>

#include "build_settings.h"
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

// ---- The help answer when the page cannot be opened ---------------------------

// Where the help answer's page is: the hosted address, or the page the build
// placed beside the program.
std::string help_location() {
    const std::string host = calc::build_settings::help_host;
    return host.empty() ? std::string(QLX_BUILD_PAGE) : "http://" + host + "/aj-qlx10.php";
}

// The worked example after the help answer "A": the line that tells where the
// page is comes straight after the introduction when `told`.
std::string worked_after_help(bool told) {
    std::string out = expected("worked.out");
    if (told)
        out.insert(expected("intro.txt").size(), "  Pagina de ajuda: " + help_location() + "\r\n");
    return out;
}

struct HelpRun {
    std::string out;
    std::string err;
    std::chrono::steady_clock::duration took{};
};

// The program with only `dir`'s opener folder on PATH, answering "A" first.
HelpRun run_with_opener(const TempDir& dir, const char* opener_script) {
    std::filesystem::create_directories(dir.file("bin"));
    if (opener_script != nullptr) {
        testing_support::write_file(dir.file("bin/xdg-open"), opener_script);
        std::filesystem::permissions(dir.file("bin/xdg-open"), std::filesystem::perms::owner_all);
    }
    testing_support::write_file(dir.file("answers"), "A\n2\n2.5\nS\n");
    const auto start = std::chrono::steady_clock::now();
    const int status = shell_in(
        dir, std::string("PATH=\"$PWD/bin\" \"") + QLX_PROGRAM + "\" < answers > stdout.bin");
    HelpRun run;
    run.took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(status, 0);
    run.out = read_file(dir.file("stdout.bin"));
    run.err = read_file(dir.file("stderr.bin"));
    return run;
}

struct OpenerCase {
    const char* what;
    const char* script;  // none: no opener on PATH
    bool told;
};

TEST(RedirectedPosix, TheHelpAnswerSaysWhereThePageIsWhenTheOpenerFails) {
    SKIP_FOR_ANOTHER_BUILD();
    const std::vector<OpenerCase> cases = {
        {"no opener on PATH", nullptr, true},
        {"an opener that fails", "#!/bin/sh\necho chatter; echo chatter >&2; exit 3\n", true},
        {"an opener that succeeds at once", "#!/bin/sh\necho chatter; echo chatter >&2\n", false},
    };
    for (const OpenerCase& c : cases) {
        TempDir dir;
        const HelpRun run = run_with_opener(dir, c.script);
        EXPECT_EQ(run.out, worked_after_help(c.told)) << c.what;
        EXPECT_EQ(run.err, "") << c.what;
        // A wait for the opener would take the whole limit of 2 s.
        if (!c.told) {
            EXPECT_LT(run.took, std::chrono::milliseconds(1500)) << c.what;
        }
    }
}

// A browser started by the opener runs on: past the limit it counts as
// opened, and the dialogue goes on without it.
TEST(RedirectedPosix, AnOpenerStillRunningAfterTheLimitCountsAsOpened) {
    SKIP_FOR_ANOTHER_BUILD();
    TempDir dir;
    const HelpRun run = run_with_opener(
        dir, "#!/bin/sh\necho chatter; echo $$ > opener.pid; PATH=/usr/bin:/bin exec sleep 60\n");
    EXPECT_EQ(run.out, worked_after_help(false));
    EXPECT_EQ(run.err, "");
    EXPECT_LT(run.took, std::chrono::seconds(10));
    const pid_t opener = static_cast<pid_t>(std::stol(read_file(dir.file("opener.pid"))));
    EXPECT_EQ(kill(opener, SIGTERM), 0) << "the opener was still running";
}

}  // namespace
