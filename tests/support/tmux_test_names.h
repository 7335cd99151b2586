// The names the tests that run the program in tmux share: the driver's helpers
// and the program's four prompts. A test file says
// `using namespace testing_support::tmux_tests;`.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "expected_files.h"
#include "test_files.h"
#include "tmux_driver.h"

namespace testing_support::tmux_tests {

using testing_support::cursor_row_is;
using testing_support::describe;
using testing_support::pane_in_raw_mode;
using testing_support::path_with_folder_of;
using testing_support::process_gone;
using testing_support::read_file;
using testing_support::shell_quoted;
using testing_support::TempDir;
using testing_support::TerminalScreen;
using testing_support::Tmux;
using testing_support::trimmed;
using testing_support::wait_for_file_line;
using testing_support::wait_until;
using testing_support::waiting_at;

inline const std::string& help_prompt = prompts().help;
inline const std::string& mix_prompt = prompts().mix;
inline const std::string& volume_prompt = prompts().volume;
inline const std::string& continue_prompt = prompts().go_on;

// Waits until the program asks `prompt`, leaving the last screen in `seen`;
// a failure describes that screen.
inline ::testing::AssertionResult reaches(const Tmux& tmux, const std::string& prompt,
                                          TerminalScreen& seen) {
    seen = tmux.wait_for_screen([&](const TerminalScreen& s) { return waiting_at(s, prompt); });
    if (waiting_at(seen, prompt)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << describe(seen);
}

// Where most terminal tests begin: the help question answered with x, and the
// program waiting at the mix question.
inline ::testing::AssertionResult reaches_mix_question(const Tmux& tmux, TerminalScreen& seen) {
    if (auto at_help = reaches(tmux, help_prompt, seen); !at_help) return at_help;
    tmux.send("x{Enter}");
    return reaches(tmux, mix_prompt, seen);
}

}  // namespace testing_support::tmux_tests
