// The built program in tmux, hung up while an answer is typed: it ends as a
// hung-up process does, with the terminal's settings as it found them, and a
// terminating signal other than a hang-up still ends it by that signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "tmux_driver.h"
#include "tmux_test_names.h"

namespace {

using namespace testing_support::tmux_tests;

// The program under a shell that stays once it has ended: the inner shell
// writes its own process id to "pid" and becomes the program, the outer one
// writes the program's exit status to "status" and its terminal settings
// to "after".
std::string wrapped_program() {
    return "sh -c " +
           shell_quoted(
               "sh -c 'echo $$ > pid; exec \"$0\"' \"$0\"; echo $? > status; "
               "stty -g > after; exec sleep 1000") +
           " " + shell_quoted(QLX_PROGRAM);
}

class TerminalHangup : public testing::Test {
  protected:
    void SetUp() override {
        if (!Tmux::installed()) GTEST_SKIP() << "tmux is not installed";
    }
};

TEST_F(TerminalHangup, AHangUpWhileTypingEndsAsHungUp) {
    const std::pair<int, const char*> cases[] = {{SIGHUP, "129\n"}, {SIGTERM, "143\n"}};
    for (const auto& [sig, status] : cases) {
        SCOPED_TRACE(sig);
        TempDir dir;
        Tmux tmux(80, 25, dir.path().string(), wrapped_program());
        ASSERT_TRUE(tmux.started()) << tmux.start_error();
        TerminalScreen seen;
        ASSERT_TRUE(reaches(tmux, help_prompt, seen));
        tmux.send("x{Enter}1{Enter}");
        ASSERT_TRUE(reaches(tmux, volume_prompt, seen));
        tmux.type("12");
        seen = tmux.wait_for_screen(
            [](auto& s) { return cursor_row_is(s, volume_prompt + "12", 34); });
        ASSERT_TRUE(cursor_row_is(seen, volume_prompt + "12", 34)) << describe(seen);
        const pid_t program = std::stoi(wait_for_file_line(dir, "pid"));
        ASSERT_TRUE(pane_in_raw_mode(tmux));
        ASSERT_EQ(kill(program, sig), 0);
        EXPECT_EQ(wait_for_file_line(dir, "status"), status);
        EXPECT_FALSE(pane_in_raw_mode(tmux));
        EXPECT_FALSE(wait_for_file_line(dir, "after").empty());
        // Nothing calculated, nothing recorded.
        EXPECT_FALSE(std::filesystem::exists(dir.file("mc-qlx101.txt")));
    }
}

}  // namespace
