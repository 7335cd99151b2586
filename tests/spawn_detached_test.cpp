// The help opener's start: its verdict reaches the program within the wait
// limit, and no child of the program is left behind, whatever the opener does.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "spawn_detached.h"

namespace textio {
namespace {

bool no_child_left() {
    int status = 0;
    return waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

struct OpenerCase {
    std::vector<std::string> words;
    int verdict;
    const char* what;
};

TEST(SpawnDetached, TheOpenersVerdictComesBackAndNoChildIsLeft) {
    const std::vector<OpenerCase> cases = {
        {{"true"}, 0, "succeeds at once"},
        {{"/bin/sh", "-c", "exit 3"}, 3, "fails with status 3"},
        {{"qlx102-no-such-opener"}, 127, "is not on PATH"},
        {{"/dev/null"}, 127, "cannot be run"},
        {{"/bin/sh", "-c", "kill -9 $$"}, 128 + 9, "is killed"},
        // Past the limit it counts as opened; it ends on its own a little later.
        {{"sleep", "2"}, 0, "keeps running"},
        {{}, -1, "is no command"},
    };
    for (const OpenerCase& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(spawn_detached(c.words, std::chrono::milliseconds(300)), c.verdict) << c.what;
        const auto took = std::chrono::steady_clock::now() - start;
        // Never the opener's own time: the limit is the bound.
        EXPECT_LT(took, std::chrono::seconds(2)) << c.what;
        EXPECT_TRUE(no_child_left()) << c.what;
    }
}

TEST(SpawnDetached, CommandTextsAreSplitOnBlanksAndTabsOnly) {
    EXPECT_EQ(split_on_blanks(" xdg-open\thttp://h/a;b  'c' "),
              (std::vector<std::string>{"xdg-open", "http://h/a;b", "'c'"}));
    EXPECT_TRUE(split_on_blanks(" \t ").empty());
}

}  // namespace
}  // namespace textio
