// The built program in tmux while its window changes size in the middle of an
// answer: what the terminal shows, where the cursor stands and what the memo
// records must agree.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tmux_driver.h"
#include "tmux_test_names.h"

namespace {

using namespace testing_support::tmux_tests;

// The program, run by a shell that stays once it has ended and writes the exit
// status to the file "status".
std::string wrapped_program() {
    return "sh -c " + shell_quoted("\"$0\"; echo $? > status; exec sleep 1000") + " " +
           shell_quoted(QLX_PROGRAM);
}

// The rows of the screen, from the first that begins `text`, joined as the
// text they wrap: `text` laid out at the screen's width.
bool shows_wrapped(const TerminalScreen& s, const std::string& text, int width) {
    const auto w = static_cast<std::size_t>(width);
    for (std::size_t y = 0; y < s.rows.size(); ++y) {
        bool all = true;
        for (std::size_t k = 0; all && k * w < text.size(); ++k)
            all = y + k < s.rows.size() && s.rows[y + k] == trimmed(text.substr(k * w, w));
        if (all) return true;
    }
    return false;
}

// The cursor stands `index` cells into the typed text of `line` (the volume
// prompt and the answer) laid out at `width`, its last row the cursor's own
// or above it.
bool cursor_at(const TerminalScreen& s, const std::string& line, std::size_t index, int width) {
    const auto w = static_cast<std::size_t>(width);
    const std::size_t at = volume_prompt.size() + index;
    const std::size_t row = at / w;
    if (s.cursor_x != static_cast<int>(at % w) || s.cursor_y < static_cast<int>(row)) return false;
    const auto top = static_cast<std::size_t>(s.cursor_y) - row;
    for (std::size_t k = 0; k * w < line.size(); ++k)
        if (top + k >= s.rows.size() || s.rows[top + k] != trimmed(line.substr(k * w, w)))
            return false;
    return true;
}

class TerminalResize : public testing::Test {
  protected:
    void SetUp() override {
        if (!Tmux::installed()) GTEST_SKIP() << "tmux is not installed";
    }
};

// Narrower than the prompt's row, and narrower then back to the first width:
// the answer stays shown, laid out at each width, and Home and a digit edit
// what is shown; the memo records it.
TEST_F(TerminalResize, TheAnswerFollowsTheWidthAndTheMemoAgrees) {
    struct Steps {
        std::vector<std::pair<int, int>> sizes;
    };
    const Steps cases[] = {{{{30, 10}}}, {{{10, 5}}}, {{{30, 3}}}, {{{30, 10}, {80, 25}}}};
    for (const Steps& steps : cases) {
        SCOPED_TRACE(std::to_string(steps.sizes.size()) + " sizes, first " +
                     std::to_string(steps.sizes.front().first) + "x" +
                     std::to_string(steps.sizes.front().second));
        TempDir dir;
        Tmux tmux(80, 25, dir.path().string(), wrapped_program());
        ASSERT_TRUE(tmux.started()) << tmux.start_error();
        TerminalScreen seen;
        ASSERT_TRUE(reaches_mix_question(tmux, seen));
        tmux.send("2{Enter}");
        ASSERT_TRUE(reaches(tmux, volume_prompt, seen));
        tmux.type("12345");
        const std::string typed = volume_prompt + "12345";
        seen = tmux.wait_for_screen([&](auto& s) { return cursor_at(s, typed, 5, 80); });
        ASSERT_TRUE(cursor_at(seen, typed, 5, 80)) << describe(seen);

        int width = 80;
        for (const auto& [w, h] : steps.sizes) {
            ASSERT_TRUE(tmux.resize(w, h));
            width = w;
            // Shown at once, before any key.
            seen = tmux.wait_for_screen([&](auto& s) { return cursor_at(s, typed, 5, width); });
            EXPECT_TRUE(cursor_at(seen, typed, 5, width)) << describe(seen);
        }
        tmux.send("{Home}9");
        const std::string edited = volume_prompt + "912345";
        seen = tmux.wait_for_screen([&](auto& s) { return cursor_at(s, edited, 1, width); });
        EXPECT_TRUE(cursor_at(seen, edited, 1, width)) << describe(seen);
        EXPECT_TRUE(shows_wrapped(seen, edited, width)) << describe(seen);
        tmux.send("{Enter}");
        // The memo is written before the continue question.
        const std::string memo = dir.file("mc-qlx101.txt");
        const std::string recorded =
            volume_prompt.substr(0, volume_prompt.size() - 2) + " 912345\r\n";
        EXPECT_TRUE(wait_until([&] { return read_file(memo).find("Nbrt=") != std::string::npos; }))
            << read_file(memo);
        EXPECT_NE(read_file(memo).find(recorded), std::string::npos) << read_file(memo);
        tmux.send("n{Enter}");
        EXPECT_EQ(wait_for_file_line(dir, "status"), "0\n");
    }
}

// Windows too small to show a console (one row or one column) and windows too
// small for the question, then the first size again: once the window can show
// them, the question and the whole answer are there with the cursor after it,
// typing goes on in it, and the memo records all of it.
TEST_F(TerminalResize, AfterAWindowTooSmallTheQuestionAndTheWholeAnswerComeBack) {
    using Sizes = std::vector<std::pair<int, int>>;
    const Sizes cases[] = {{{1, 1}},  {{1, 5}}, {{5, 1}},
                           {{20, 1}}, {{2, 2}}, {{20, 1}, {5, 2}, {1, 1}}};
    constexpr int width = 100;
    for (const Sizes& sizes : cases) {
        std::string trace;
        for (const auto& [w, h] : sizes)
            trace += " " + std::to_string(w) + "x" + std::to_string(h);
        SCOPED_TRACE("through" + trace);
        TempDir dir;
        Tmux tmux(width, 40, dir.path().string(), wrapped_program());
        ASSERT_TRUE(tmux.started()) << tmux.start_error();
        TerminalScreen seen;
        ASSERT_TRUE(reaches_mix_question(tmux, seen));
        tmux.send("2{Enter}");
        ASSERT_TRUE(reaches(tmux, volume_prompt, seen));
        tmux.type("1.5");
        const std::string typed = volume_prompt + "1.5";
        seen = tmux.wait_for_screen([&](auto& s) { return cursor_at(s, typed, 3, width); });
        ASSERT_TRUE(cursor_at(seen, typed, 3, width)) << describe(seen);
        for (const auto& [w, h] : sizes) {
            ASSERT_TRUE(tmux.resize(w, h));
            // The program follows a new size at its next look at the
            // terminal, every 25 ms while it waits for a key.
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        ASSERT_TRUE(tmux.resize(width, 40));
        seen = tmux.wait_for_screen([&](auto& s) { return cursor_at(s, typed, 3, width); });
        EXPECT_TRUE(cursor_at(seen, typed, 3, width)) << describe(seen);
        tmux.type("7");
        seen = tmux.wait_for_screen([&](auto& s) { return cursor_at(s, typed + "7", 4, width); });
        EXPECT_TRUE(cursor_at(seen, typed + "7", 4, width)) << describe(seen);
        tmux.send("{Enter}");
        const std::string memo = dir.file("mc-qlx101.txt");
        EXPECT_TRUE(wait_until([&] { return read_file(memo).find("Nbrt=") != std::string::npos; }))
            << read_file(memo);
        EXPECT_NE(read_file(memo).find("Vc(m^3)= 1.57\r\n"), std::string::npos) << read_file(memo);
        tmux.send("n{Enter}");
        EXPECT_EQ(wait_for_file_line(dir, "status"), "0\n");
    }
}

}  // namespace
