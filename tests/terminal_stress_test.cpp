// The built program in tmux, interrupted again and again at random points of a
// scripted session: by Ctrl+C, by Ctrl+Z and fg, by SIGTERM or SIGHUP sent to
// its pid, and by the terminal going away. After each interruption the shell's
// terminal settings and the terminal's modes are as they were, the program's
// process has gone, and the memo file holds only whole blocks, each one of the
// session's calculations; after fg the screen is the program's again.
//
// The iterations follow from a seed, printed at the start; QLX_STRESS_SEED,
// QLX_STRESS_ITERATIONS and QLX_STRESS_FIRST (the first iteration's number)
// replay any of them.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "expected_files.h"
#include "test_files.h"
#include "tmux_driver.h"
#include "tmux_test_names.h"

namespace {

using namespace testing_support::tmux_tests;

constexpr int width = 80;
constexpr int height = 25;
constexpr std::size_t block_lines = 41;
const std::string block_head = " Programa QLX102";

struct Step {
    const std::string& prompt;
    std::string answer;  // typed, then Enter
};

// Two calculations. The memo gains a block just before each continue question.
const Step script[] = {
    {help_prompt, "x"}, {mix_prompt, "2"},    {volume_prompt, "2.5"}, {continue_prompt, "c"},
    {mix_prompt, "3"},  {volume_prompt, "1"}, {continue_prompt, "s"},
};
constexpr int step_count = static_cast<int>(std::size(script));

// The memo's blocks once the prompt of `step` shows.
int blocks_written_by(int step) {
    int blocks = 0;
    for (int n = 0; n <= step && n < step_count; ++n) {
        if (&script[n].prompt == &continue_prompt) ++blocks;
    }
    return blocks;
}

enum class Interruption { ctrl_c, ctrl_z_and_fg, sigterm, sighup, terminal_gone };
constexpr int interruption_kinds = 5;

enum class Moment {
    at_prompt,   // the program waits at the step's prompt
    mid_answer,  // part of the step's answer typed, perhaps with the cursor moved back
    in_flight,   // the previous answer just sent, the program perhaps still writing
};

struct Plan {
    int iteration = 0;
    Interruption how = Interruption::ctrl_c;
    int step = 0;
    Moment when = Moment::at_prompt;
    std::size_t typed = 0;               // mid_answer: bytes of the answer typed
    bool left = false;                   // mid_answer: Left after them
    int pause_ms = 0;                    // in_flight: from the last keys to the interruption
    bool program_leads_session = false;  // terminal_gone: no shell between tmux and it
    bool under_bash = false;             // ctrl_z_and_fg: bash is the job shell, else dash
};

// mt19937's sequence is fixed by the standard; the distributions are not, so the
// picks are made here and a seed replays alike with every standard library.
uint32_t pick(std::mt19937& rng, uint32_t n) {
    return static_cast<uint32_t>(rng() % n);
}

Plan plan_for(uint32_t seed, int iteration) {
    std::seed_seq seq{seed, static_cast<uint32_t>(iteration)};
    std::mt19937 rng(seq);
    Plan p;
    p.iteration = iteration;
    // In turn, so that every kind comes equally often.
    p.how = static_cast<Interruption>(iteration % interruption_kinds);
    p.step = static_cast<int>(pick(rng, step_count));
    // Keys typed ahead of a stop would be read by the shell that takes over the
    // terminal, so Ctrl+Z comes only once the program has read every key.
    p.when = static_cast<Moment>(pick(rng, p.how == Interruption::ctrl_z_and_fg ? 2 : 3));
    const std::string& answer = script[p.step].answer;
    p.typed = 1 + pick(rng, static_cast<uint32_t>(answer.size()));
    p.left = p.typed == answer.size() && pick(rng, 2) == 1;
    p.pause_ms = static_cast<int>(pick(rng, 50));
    p.program_leads_session = pick(rng, 2) == 1;
    p.under_bash = pick(rng, 2) == 1;
    return p;
}

std::string describe(const Plan& p) {
    static const char* const names[] = {"Ctrl+C", "Ctrl+Z and fg", "SIGTERM", "SIGHUP",
                                        "tmux kill-server"};
    std::ostringstream out;
    out << "iteration " << p.iteration << ": " << names[static_cast<int>(p.how)];
    switch (p.when) {
        case Moment::at_prompt:
            out << " at the prompt of step " << p.step;
            break;
        case Moment::mid_answer:
            out << " at step " << p.step << " after typing \""
                << script[p.step].answer.substr(0, p.typed) << "\"" << (p.left ? " and Left" : "");
            break;
        case Moment::in_flight:
            out << " " << p.pause_ms << " ms after "
                << (p.step == 0 ? std::string("the start")
                                : "the answer of step " + std::to_string(p.step - 1));
            break;
    }
    if (p.how == Interruption::terminal_gone) {
        out << (p.program_leads_session ? ", the program leading the session"
                                        : ", the program under a shell");
    }
    if (p.how == Interruption::ctrl_z_and_fg)
        out << (p.under_bash ? ", under bash" : ", under dash");
    return out.str();
}

// ---- The terminal -------------------------------------------------------------

// The modes a program may change on the terminal and must give back: autowrap,
// the cursor's visibility and the scrolling region.
std::string pane_modes(const Tmux& tmux) {
    const std::string out = tmux.run({"display", "-p", "-t", "qlx",
                                      "wrap #{wrap_flag}, cursor #{cursor_flag}, region "
                                      "#{scroll_region_upper}-#{scroll_region_lower}"})
                                .out;
    return out.substr(0, out.find('\n'));
}

const std::string modes_at_start = "wrap 1, cursor 1, region 0-" + std::to_string(height - 1);

// ---- The memo -------------------------------------------------------------------

// The first fault of a memo file that is to hold only whole blocks, or "" with
// `blocks` set to their number.
std::string memo_fault(const std::string& memo, std::size_t& blocks) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < memo.size();) {
        const std::size_t end = memo.find("\r\n", at);
        if (end == std::string::npos) {
            return "the file ends in a line without CR LF, after " + std::to_string(lines.size()) +
                   " lines: \"" + memo.substr(at) + "\"";
        }
        std::string line = memo.substr(at, end - at);
        if (line.find_first_of("\r\n") != std::string::npos) {
            return "line " + std::to_string(lines.size() + 1) + " holds a lone CR or LF";
        }
        lines.push_back(std::move(line));
        at = end + 2;
    }
    for (std::size_t n = 0; n < lines.size(); n += block_lines) {
        if (lines[n] != block_head) {
            return "line " + std::to_string(n + 1) + " begins no block: \"" + lines[n] + "\"";
        }
    }
    if (lines.size() % block_lines != 0) {
        return std::to_string(lines.size()) + " lines: the last block has " +
               std::to_string(lines.size() % block_lines) + " of its " +
               std::to_string(block_lines);
    }
    blocks = lines.size() / block_lines;
    return "";
}

// The memo of the whole script, finished, from the program with redirected input.
std::string reference_memo() {
    TempDir dir;
    std::string input;
    for (const Step& step : script)
        input += step.answer + "\n";
    testing_support::write_file(dir.file("answers"), input);
    const std::string command = "cd " + shell_quoted(dir.path().string()) + " && " +
                                shell_quoted(QLX_PROGRAM) + " < answers > /dev/null";
    if (std::system(command.c_str()) != 0) return "";
    return read_file(dir.file("mc-qlx101.txt"));
}

// The memo holds whole blocks, as many as the interruption allows, and they are
// the first blocks of the finished session's memo.
void expect_whole_blocks(const std::string& memo, const std::string& reference, std::size_t fewest,
                         std::size_t most) {
    std::size_t blocks = 0;
    const std::string fault = memo_fault(memo, blocks);
    EXPECT_EQ(fault, "") << "torn memo";
    if (!fault.empty()) return;
    EXPECT_TRUE(blocks >= fewest && blocks <= most)
        << blocks << " blocks, " << fewest << " to " << most << " expected";
    EXPECT_TRUE(reference.compare(0, memo.size(), memo) == 0)
        << "the blocks are not those of the session's calculations";
}

// ---- The runs ---------------------------------------------------------------------

// The keys of the plan's moment, typed at the prompts and at the moment itself.
testing::AssertionResult go_to_moment(const Tmux& tmux, const Plan& p) {
    const auto waits_at = [&](int n) -> testing::AssertionResult {
        const TerminalScreen seen =
            tmux.wait_for_screen([&](auto& s) { return waiting_at(s, script[n].prompt); });
        if (waiting_at(seen, script[n].prompt)) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "no prompt of step " << n << "\n" << describe(seen);
    };
    for (int n = 0; n < p.step; ++n) {
        if (auto r = waits_at(n); !r) return r;
        tmux.send(script[n].answer + "{Enter}");
    }
    if (p.when == Moment::in_flight) {
        std::this_thread::sleep_for(std::chrono::milliseconds(p.pause_ms));
        return testing::AssertionSuccess();
    }
    if (auto r = waits_at(p.step); !r) return r;
    if (p.when == Moment::mid_answer) {
        const std::string typed = script[p.step].answer.substr(0, p.typed);
        tmux.send(typed + (p.left ? "{Left}" : ""));
        const std::string row = script[p.step].prompt + typed;
        const int column = static_cast<int>(row.size()) - (p.left ? 1 : 0);
        const TerminalScreen seen =
            tmux.wait_for_screen([&](auto& s) { return cursor_row_is(s, row, column); });
        if (!cursor_row_is(seen, row, column)) {
            return testing::AssertionFailure() << "the typed keys do not show\n" << describe(seen);
        }
    }
    return testing::AssertionSuccess();
}

std::pair<std::size_t, std::size_t> blocks_expected(const Plan& p) {
    const auto by_step = static_cast<std::size_t>(blocks_written_by(p.step));
    if (p.when != Moment::in_flight) return {by_step, by_step};
    // The program may not have reached the step's prompt yet.
    return {static_cast<std::size_t>(blocks_written_by(p.step - 1)), by_step};
}

// The pane's sh runs the program, which writes its pid before it starts,
// and then writes the program's exit status and its own terminal settings.
std::string shell_around_program() {
    const std::string script_text =
        "stty -g > before; trap true INT; sh -c 'echo $$ > pid; exec \"$0\"' \"$0\"; "
        "echo $? > status; stty -g > after; exec sleep 1000";
    return "sh -c " + shell_quoted(script_text) + " " + shell_quoted(QLX_PROGRAM);
}

std::string program_leading_session() {
    return "sh -c " + shell_quoted("echo $$ > pid; exec \"$0\"") + " " + shell_quoted(QLX_PROGRAM);
}

pid_t wait_for_pid(const TempDir& dir) {
    return static_cast<pid_t>(std::atol(wait_for_file_line(dir, "pid").c_str()));
}

// Ctrl+C, SIGTERM, SIGHUP and a terminal that goes away, under a plain sh.
void run_interrupted(const Plan& p, const std::string& reference) {
    TempDir dir;
    const bool gone = p.how == Interruption::terminal_gone;
    Tmux tmux(width, height, dir.path().string(),
              gone && p.program_leads_session ? program_leading_session() : shell_around_program());
    ASSERT_TRUE(tmux.started()) << tmux.start_error();
    const pid_t program = wait_for_pid(dir);
    ASSERT_GT(program, 0);
    const pid_t server = tmux.server_pid();
    ASSERT_TRUE(go_to_moment(tmux, p));

    std::vector<std::string> statuses;  // the exit statuses this interruption may give
    switch (p.how) {
        case Interruption::ctrl_c:
            tmux.send("{C-c}");
            statuses = {"130\n"};
            break;
        case Interruption::sigterm:
            ASSERT_EQ(kill(program, SIGTERM), 0);
            statuses = {"143\n"};
            break;
        case Interruption::sighup:
            ASSERT_EQ(kill(program, SIGHUP), 0);
            // Once the console's control handler is in, a hang-up is a close
            // event, after which the program still ends as hung up.
            statuses = {"129\n"};
            break;
        case Interruption::terminal_gone:
            tmux.kill_server();
            break;
        case Interruption::ctrl_z_and_fg:
            FAIL() << "not a plain sh case";
    }
    if (!gone) {
        const std::string status = wait_for_file_line(dir, "status");
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), status), statuses.end())
            << "exit status " << status;
        const std::string before = read_file(dir.file("before"));
        EXPECT_NE(before, "");
        EXPECT_EQ(wait_for_file_line(dir, "after"), before) << "the terminal settings changed";
        EXPECT_EQ(pane_modes(tmux), modes_at_start) << describe(tmux.screen());
    }
    EXPECT_TRUE(wait_until([&] { return process_gone(program); }))
        << "the program's process " << program << " is still there";
    if (gone) {
        EXPECT_TRUE(wait_until([&] { return process_gone(server); }));
    }
    const auto [fewest, most] = blocks_expected(p);
    expect_whole_blocks(read_file(dir.file("mc-qlx101.txt")), reference, fewest, most);
}

// Ctrl+Z under an interactive shell with job control, then fg, and the session
// to its end. bash puts its own terminal settings back when a job stops or ends,
// which would hide settings the program failed to restore; dash leaves them, so
// under dash the settings seen are the program's.
void run_stopped_and_continued(const Plan& p, const std::string& reference) {
    TempDir dir;
    const std::string shell_prompt = "qlx$ ";
    Tmux tmux(width, height, dir.path().string(),
              "env " + path_with_folder_of(QLX_PROGRAM) + " PS1=" + shell_quoted(shell_prompt) +
                  (p.under_bash ? " HISTFILE= bash --norc --noprofile -i" : " ENV= dash -i"));
    ASSERT_TRUE(tmux.started()) << tmux.start_error();
    const auto at_shell_prompt = [&](const TerminalScreen& s) {
        return waiting_at(s, shell_prompt);
    };
    // Each command line goes once the shell asks for one.
    const auto shell_command = [&](const std::string& line) {
        return testing_support::shell_command(tmux, shell_prompt, line);
    };
    ASSERT_TRUE(shell_command("stty -g > before"));
    const std::string before = wait_for_file_line(dir, "before");
    ASSERT_NE(before, "");
    const std::string modes = pane_modes(tmux);
    // By its file name, found on PATH: the shell's lines about the job fit a row.
    const std::string program_line = std::filesystem::path(QLX_PROGRAM).filename().string();
    ASSERT_TRUE(shell_command(program_line));
    ASSERT_TRUE(go_to_moment(tmux, p));
    const TerminalScreen held = tmux.screen();

    tmux.send("{C-z}");
    // bash reports the stop on a row of its own, dash after what the row shows,
    // wrapped to the next row where the row is full.
    const auto stopped = [&](const TerminalScreen& s) {
        std::string text;
        for (const std::string& row : s.rows)
            text += row;
        return at_shell_prompt(s) && text.find("Stopped") != std::string::npos;
    };
    TerminalScreen seen = tmux.wait_for_screen(stopped);
    ASSERT_TRUE(stopped(seen)) << describe(seen);
    EXPECT_EQ(pane_modes(tmux), modes) << "while stopped";
    ASSERT_TRUE(shell_command("stty -g > stopped; jobs -p > pid"));
    EXPECT_EQ(wait_for_file_line(dir, "stopped"), before) << "while stopped";
    const pid_t program = wait_for_pid(dir);
    ASSERT_GT(program, 0);

    ASSERT_TRUE(shell_command("fg"));
    // The program draws its screen again over the shell's lines, the cursor
    // where it was.
    seen = tmux.wait_for_screen([&](auto& s) { return s == held; });
    ASSERT_TRUE(seen == held) << "after fg:\n"
                              << describe(seen) << "before the stop:\n"
                              << describe(held);
    // Keys typed before raw mode is back would be echoed by the terminal.
    ASSERT_TRUE(wait_until([&] { return pane_in_raw_mode(tmux); }));

    // The line being typed when the program stopped is still the one being typed.
    const std::string& answer = script[p.step].answer;
    tmux.send((p.when == Moment::mid_answer ? answer.substr(p.typed) : answer) + "{Enter}");
    for (int n = p.step + 1; n < step_count; ++n) {
        seen = tmux.wait_for_screen([&](auto& s) { return waiting_at(s, script[n].prompt); });
        ASSERT_TRUE(waiting_at(seen, script[n].prompt)) << "step " << n << "\n" << describe(seen);
        tmux.send(script[n].answer + "{Enter}");
    }
    ASSERT_TRUE(shell_command("echo $? > status; stty -g > after"));
    EXPECT_EQ(wait_for_file_line(dir, "status"), "0\n");
    EXPECT_EQ(wait_for_file_line(dir, "after"), before) << "after the end";
    EXPECT_EQ(pane_modes(tmux), modes) << "after the end";
    EXPECT_TRUE(wait_until([&] { return process_gone(program); }))
        << "the program's process " << program << " is still there";
    EXPECT_EQ(read_file(dir.file("mc-qlx101.txt")), reference);
}

struct Settings {
    uint32_t seed = 20240606;
    int first = 0;
    int iterations = 100;
};

long environment_number(const char* name, long otherwise) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return otherwise;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return *end == '\0' ? value : otherwise;
}

Settings settings_from_environment() {
    Settings s;
    s.seed = static_cast<uint32_t>(environment_number("QLX_STRESS_SEED", s.seed));
    s.first = static_cast<int>(environment_number("QLX_STRESS_FIRST", s.first));
    s.iterations = static_cast<int>(environment_number("QLX_STRESS_ITERATIONS", s.iterations));
    return s;
}

int failures_so_far() {
    return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

TEST(TerminalStress, InterruptionsRestoreTheTerminalAndLeaveNoProcessNorATornMemo) {
    if (!Tmux::installed()) GTEST_SKIP() << "tmux is not installed";
    const bool have_bash = std::system("command -v bash > /dev/null 2>&1") == 0;
    const bool have_dash = std::system("command -v dash > /dev/null 2>&1") == 0;
    const Settings settings = settings_from_environment();
    std::cout << "[ stress   ] seed " << settings.seed << ", iterations " << settings.first
              << " to " << settings.first + settings.iterations - 1
              << " (QLX_STRESS_SEED, QLX_STRESS_FIRST, QLX_STRESS_ITERATIONS)" << std::endl;
    RecordProperty("seed", std::to_string(settings.seed));

    const std::string reference = reference_memo();
    std::size_t blocks = 0;
    ASSERT_EQ(memo_fault(reference, blocks), "");
    ASSERT_EQ(blocks, static_cast<std::size_t>(blocks_written_by(step_count - 1)));

    std::vector<std::string> failed;
    int skipped = 0;
    for (int n = settings.first; n < settings.first + settings.iterations; ++n) {
        const Plan plan = plan_for(settings.seed, n);
        SCOPED_TRACE(describe(plan));
        const int failures_before = failures_so_far();
        if (plan.how == Interruption::ctrl_z_and_fg) {
            if (!have_bash && !have_dash) {
                ++skipped;
                continue;
            }
            Plan in_shell = plan;
            if (!(plan.under_bash ? have_bash : have_dash)) in_shell.under_bash = !plan.under_bash;
            run_stopped_and_continued(in_shell, reference);
        } else {
            run_interrupted(plan, reference);
        }
        if (failures_so_far() != failures_before) failed.push_back(describe(plan));
    }
    std::cout << "[ stress   ] " << settings.iterations - skipped << " iterations run, "
              << failed.size() << " failed"
              << (skipped > 0 ? ", Ctrl+Z skipped: neither bash nor dash" : "") << std::endl;
    for (const std::string& f : failed)
        std::cout << "[ stress   ] failed: " << f << std::endl;
}

// The same shell, but dash for certain: it restores nothing of its own, so the
// settings seen afterwards are the program's.
std::string dash_around_program(const std::string& program_part) {
    const std::string script_text =
        "stty -g > before; " + program_part + "; stty -g > after; exec sleep 1000";
    return "dash -c " + shell_quoted(script_text) + " " + shell_quoted(QLX_PROGRAM);
}

bool have_dash() {
    return std::system("command -v dash > /dev/null 2>&1") == 0;
}

// Signals that nobody expects still end the program as they should, and the
// terminal is given back first.
TEST(TerminalSignals, UnexpectedSignalsRestoreTheTerminalBeforeTheyEndTheProgram) {
    if (!Tmux::installed() || !have_dash()) GTEST_SKIP() << "needs tmux and dash";
    std::vector<int> signals = {SIGUSR1, SIGALRM, SIGXCPU, SIGUSR2, SIGVTALRM, SIGPROF};
#ifdef SIGRTMIN
    signals.push_back(SIGRTMIN);
#endif
    for (int sig : signals) {
        SCOPED_TRACE("signal " + std::to_string(sig));
        TempDir dir;
        Tmux tmux(width, height, dir.path().string(),
                  dash_around_program("dash -c 'echo $$ > pid; exec \"$0\"' \"$0\"; "
                                      "echo $? > status"));
        ASSERT_TRUE(tmux.started()) << tmux.start_error();
        const pid_t program = wait_for_pid(dir);
        ASSERT_GT(program, 0);
        const TerminalScreen seen =
            tmux.wait_for_screen([&](auto& s) { return waiting_at(s, help_prompt); });
        ASSERT_TRUE(waiting_at(seen, help_prompt)) << describe(seen);
        ASSERT_EQ(kill(program, sig), 0);
        EXPECT_EQ(wait_for_file_line(dir, "status"), std::to_string(128 + sig) + "\n");
        const std::string before = read_file(dir.file("before"));
        EXPECT_NE(before, "");
        EXPECT_EQ(wait_for_file_line(dir, "after"), before) << "the terminal settings changed";
        EXPECT_EQ(pane_modes(tmux), modes_at_start);
    }
}

// Standard output into a pipe that its reader has closed, the terminal as
// standard input: the writes fail and the run goes on to its normal end.
TEST(TerminalSignals, AClosedOutputPipeDoesNotEndARunFromTheTerminal) {
    if (!Tmux::installed() || !have_dash()) GTEST_SKIP() << "needs tmux and dash";
    TempDir dir;
    Tmux tmux(width, height, dir.path().string(),
              dash_around_program("{ dash -c 'echo $$ > pid; exec \"$0\"' \"$0\"; "
                                  "echo $? > status; } | head -c 1 > /dev/null"));
    ASSERT_TRUE(tmux.started()) << tmux.start_error();
    const pid_t program = wait_for_pid(dir);
    ASSERT_GT(program, 0);
    // Nothing shows on the terminal: the answers are typed blind, one by one
    // once the program has had time to ask.
    for (const char* answer : {"x", "2", "2.5", "c", "3", "1", "s"}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        tmux.send(std::string(answer) + "{Enter}");
    }
    EXPECT_EQ(wait_for_file_line(dir, "status"), "0\n");
    const std::string before = read_file(dir.file("before"));
    EXPECT_EQ(wait_for_file_line(dir, "after"), before) << "the terminal settings changed";
    EXPECT_EQ(pane_modes(tmux), modes_at_start);
    std::size_t blocks = 0;
    EXPECT_EQ(memo_fault(read_file(dir.file("mc-qlx101.txt")), blocks), "");
    EXPECT_EQ(blocks, 2u);
}

}  // namespace
