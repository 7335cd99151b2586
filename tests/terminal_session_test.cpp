// The built program in a real terminal. tmux runs it at a given size; keys go in
// with send-keys; what the terminal shows is held against what the in-memory
// console shows for the same keys and size, and the shell's terminal settings
// are checked on the ways out: Ctrl+C, Ctrl+Z and fg, a vanished terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "console_session.h"
#include "dialogue.h"
#include "expected_files.h"
#include "test_files.h"
#include "tmux_driver.h"
#include "tmux_test_names.h"

namespace {

using namespace testing_support::tmux_tests;
using testing_support::ConsoleSession;
using testing_support::parse_key_script;
using testing_support::ScriptPiece;

// The program, run by a shell that stays once it has ended, so the screen keeps
// what the program left and nothing more, and that writes its exit status to
// the file "status". `before` and `after` run around it. The shell lets Ctrl+C
// pass (its trap is not inherited as an ignored signal), and survives it.
std::string wrapped_program(const std::string& before = "", const std::string& after = "") {
    const std::string script =
        before + "trap true INT; \"$0\"; echo $? > status; " + after + "exec sleep 1000";
    return "sh -c " + shell_quoted(script) + " " + shell_quoted(QLX_PROGRAM);
}

// The rows show `first`, and `second` just below it when given.
bool shows_rows(const TerminalScreen& s, const std::string& first,
                const std::optional<std::string>& second = std::nullopt) {
    for (std::size_t y = 0; y < s.rows.size(); ++y) {
        if (s.rows[y] != trimmed(first)) continue;
        if (!second || (y + 1 < s.rows.size() && s.rows[y + 1] == trimmed(*second))) return true;
    }
    return false;
}

class InTerminal : public testing::Test {
  protected:
    void SetUp() override {
        if (!Tmux::installed()) GTEST_SKIP() << "tmux is not installed";
    }
};

// ---- Scripted sessions, against the in-memory console -----------------------

struct Session {
    const char* name;
    int width;
    int height;
    const char* term;  // TERM for the program; nullptr leaves tmux's own
    // The keys typed at each wait of the program for a key, in order.
    std::vector<std::string> steps;
};

struct MemoryRun {
    std::vector<TerminalScreen> waits;  // the screen at each wait, before its keys
    TerminalScreen last;
    int status = -1;
    std::string memo;
    std::string failure;
};

TerminalScreen screen_of(const textio::MemoryConsole& console) {
    TerminalScreen screen;
    for (const std::string& row : console.visible_rows())
        screen.rows.push_back(trimmed(row));
    screen.cursor_x = console.cursor().x - console.window().left;
    screen.cursor_y = console.cursor().y - console.window().top;
    return screen;
}

void type_on(textio::MemoryConsole& console, const std::string& script) {
    for (const ScriptPiece& piece : parse_key_script(script)) {
        if (!piece.named) {
            console.type_text(piece.text);
        } else {
            console.press_key(piece.text == "Escape" ? "Esc" : piece.text);
        }
    }
}

// The same session run in this process on an in-memory console of the same size.
MemoryRun run_in_memory(const Session& session) {
    TempDir dir;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const auto w = static_cast<int16_t>(session.width);
    const auto h = static_cast<int16_t>(session.height);
    ConsoleSession c({w, h}, {0, 0, static_cast<int16_t>(w - 1), static_cast<int16_t>(h - 1)});
    textio::MemoryConsole& k = c.console;
    MemoryRun run;
    k.set_idle_hook([&] {
        if (run.waits.size() == session.steps.size()) {
            // Nothing left to type: a further wait runs into the sleep limit.
            k.set_idle_hook(nullptr);
            return;
        }
        run.waits.push_back(screen_of(k));
        type_on(k, session.steps[run.waits.size() - 1]);
    });
    try {
        run.status = calc::run_session(c.s, 0, nullptr);
    } catch (const textio::InputExhausted& e) {
        run.failure = e.what();
    }
    k.set_idle_hook(nullptr);
    run.last = screen_of(k);
    c.exit_steps.run_all();
    run.memo = read_file(dir.file("mc-qlx101.txt"));
    std::filesystem::current_path(previous);
    return run;
}

std::string mismatch(const std::string& when, const TerminalScreen& terminal,
                     const TerminalScreen& memory) {
    return when + "\nthe terminal shows:\n" + describe(terminal) +
           "the in-memory console shows:\n" + describe(memory);
}

void PrintTo(const Session& session, std::ostream* out) {
    *out << session.name;
}

class TerminalSession : public InTerminal, public testing::WithParamInterface<Session> {};

TEST_P(TerminalSession, ShowsWhatTheInMemoryConsoleShows) {
    const Session& session = GetParam();
    const MemoryRun memory = run_in_memory(session);
    ASSERT_EQ(memory.failure, "");
    ASSERT_EQ(memory.waits.size(), session.steps.size());
    // A lone Esc is told from the start of a sequence by the pause after it, so
    // nothing may follow it at once, and the next keys go only after its effect
    // shows.
    for (std::size_t n = 0; n < session.steps.size(); ++n) {
        const std::vector<ScriptPiece> pieces = parse_key_script(session.steps[n]);
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            if (!pieces[p].named || pieces[p].text != "Escape") continue;
            ASSERT_EQ(p + 1, pieces.size()) << "step " << n << ": keys after Escape";
            const TerminalScreen& next =
                n + 1 < memory.waits.size() ? memory.waits[n + 1] : memory.last;
            ASSERT_FALSE(next == memory.waits[n]) << "step " << n << ": Escape shows no effect";
        }
    }

    TempDir dir;
    std::string command = wrapped_program();
    if (session.term != nullptr) command = "env TERM=" + std::string(session.term) + " " + command;
    Tmux tmux(session.width, session.height, dir.path().string(), command);
    ASSERT_TRUE(tmux.started()) << tmux.start_error();
    for (std::size_t n = 0; n < session.steps.size(); ++n) {
        const TerminalScreen& expected = memory.waits[n];
        const TerminalScreen seen = tmux.wait_for_screen([&](auto& s) { return s == expected; });
        ASSERT_TRUE(seen == expected)
            << mismatch("at wait " + std::to_string(n) + ", before \"" + session.steps[n] + "\"",
                        seen, expected);
        tmux.send(session.steps[n]);
    }
    const TerminalScreen seen = tmux.wait_for_screen([&](auto& s) { return s == memory.last; });
    EXPECT_TRUE(seen == memory.last) << mismatch("at the end", seen, memory.last);
    EXPECT_EQ(wait_for_file_line(dir, "status"), std::to_string(memory.status) + "\n");
    EXPECT_EQ(read_file(dir.file("mc-qlx101.txt")), memory.memo);
}

// "A123456789B123456789...": a long answer whose every tenth byte tells its place.
std::string long_answer(int length) {
    std::string text;
    for (int n = 0; n < length; ++n)
        text += n % 10 == 0 ? static_cast<char>('A' + n / 10) : static_cast<char>('0' + n % 10);
    return text;
}

const std::vector<std::string> two_calculations = {
    "x{Enter}",   "12{Left}3",  "{Home}{Delete}{Delete}{Delete}2{Enter}",
    "2,5{Enter}", "c{Enter}",   "9{Enter}",
    "5{Enter}",   "0.5{Enter}", "n{Enter}",
};

// The help prompt leaves the cursor in column 27 of the bottom row of a
// 40-column terminal: 13 bytes reach the bottom-right cell and scroll, the rest
// wraps and scrolls again.
const std::vector<std::string> long_answer_edited = {
    long_answer(70).substr(0, 13),
    long_answer(70).substr(13),
    "{Home}<",
    "{Tab}",
    "{End}{Left}{Left}{Backspace}",
    "{Left}{Delete}",
    "{Escape}",
    "n{Enter}",
    "2{Enter}",
    "1{Enter}",
    "n{Enter}",
};

// A volume of 100 bytes, 2.5 and zeros, over two rows of an 80-column terminal.
const std::vector<std::string> wrapped_volume = {
    "x{Enter}", "2{Enter}", "2.5" + std::string(97, '0'), "{Up}{Up}", "7", "{Down}{Down}",
    "{Enter}",  "n{Enter}",
};

INSTANTIATE_TEST_SUITE_P(
    Sessions, TerminalSession,
    testing::Values(
        Session{"TwoCalculations80x25", 80, 25, nullptr, two_calculations},
        Session{"LongAnswerEditedOnANarrowTerminal40x15", 40, 15, nullptr, long_answer_edited},
        Session{"WrappedLineWithUpAndDown80x10", 80, 10, nullptr, wrapped_volume},
        Session{"TwoCalculationsUnderXterm256color", 80, 25, "xterm-256color", two_calculations}),
    [](const testing::TestParamInfo<Session>& info) { return std::string(info.param.name); });

// ---- Ways out ----------------------------------------------------------------

struct CtrlCCase {
    const char* where;
    std::string keys;  // typed once the help question shows
    std::string row;   // what the cursor's row then shows
    int column;        // where the cursor then stands
};

TEST_F(InTerminal, CtrlCAtAPromptEndsWithStatus130AndTheTerminalAsItWas) {
    const CtrlCCase cases[] = {
        {"at the help question", "", help_prompt, 67},
        {"within a volume answer", "x{Enter}2{Enter}1.2{Left}", volume_prompt + "1.2", 34},
        {"at the continue question", "x{Enter}2{Enter}2.5{Enter}", continue_prompt, 72},
    };
    for (const CtrlCCase& c : cases) {
        SCOPED_TRACE(c.where);
        TempDir dir;
        Tmux tmux(80, 25, dir.path().string(),
                  wrapped_program("stty -g > before; ", "stty -g > after; "));
        ASSERT_TRUE(tmux.started()) << tmux.start_error();
        TerminalScreen seen;
        ASSERT_TRUE(reaches(tmux, help_prompt, seen));
        tmux.send(c.keys);
        seen = tmux.wait_for_screen([&](auto& s) { return cursor_row_is(s, c.row, c.column); });
        ASSERT_TRUE(cursor_row_is(seen, c.row, c.column)) << describe(seen);
        tmux.send("{C-c}");
        EXPECT_EQ(wait_for_file_line(dir, "status"), "130\n");
        const std::string before = wait_for_file_line(dir, "before");
        EXPECT_NE(before, "");
        EXPECT_EQ(wait_for_file_line(dir, "after"), before);
    }
}

TEST_F(InTerminal, CtrlZStopsWithTheShellsSettingsAndFgContinuesTheDialogue) {
    if (std::system("command -v bash > /dev/null 2>&1") != 0) GTEST_SKIP() << "no bash";
    TempDir dir;
    const std::string shell_prompt = "qlx$ ";
    Tmux tmux(80, 25, dir.path().string(),
              "env " + path_with_folder_of(QLX_PROGRAM) + " PS1=" + shell_quoted(shell_prompt) +
                  " HISTFILE= bash --norc --noprofile -i");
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
    // By its file name, found on PATH: the shell's lines about the job fit a row.
    const std::string program_line = std::filesystem::path(QLX_PROGRAM).filename().string();
    ASSERT_TRUE(shell_command(program_line));
    TerminalScreen seen;
    ASSERT_TRUE(reaches(tmux, help_prompt, seen));
    const TerminalScreen held = seen;

    tmux.send("{C-z}");
    const auto stopped = [&](const TerminalScreen& s) {
        return at_shell_prompt(s) && s.cursor_y > 0 &&
               s.rows[s.cursor_y - 1].find("Stopped") != std::string::npos;
    };
    seen = tmux.wait_for_screen(stopped);
    ASSERT_TRUE(stopped(seen)) << describe(seen);
    ASSERT_TRUE(shell_command("stty -g > stopped"));
    EXPECT_EQ(wait_for_file_line(dir, "stopped"), before);

    ASSERT_TRUE(shell_command("fg"));
    // The program draws its screen again over the shell's lines and takes the
    // terminal back into raw mode; keys typed before that would be echoed by
    // the terminal.
    seen = tmux.wait_for_screen([&](auto& s) { return s == held; });
    ASSERT_TRUE(seen == held) << mismatch("after fg", seen, held);
    ASSERT_TRUE(wait_until([&] { return pane_in_raw_mode(tmux); }));

    // The help question is still the one waiting; the dialogue goes on from it.
    const std::pair<std::string, std::string> answers[] = {
        {"x{Enter}", mix_prompt},
        {"2{Enter}", volume_prompt},
        {"2.5{Enter}", continue_prompt},
    };
    for (const auto& [keys, next_prompt] : answers) {
        tmux.send(keys);
        seen = tmux.wait_for_screen([&](auto& s) { return waiting_at(s, next_prompt); });
        ASSERT_TRUE(waiting_at(seen, next_prompt)) << keys << "\n" << describe(seen);
    }
    EXPECT_TRUE(shows_rows(seen, " Resultados:")) << describe(seen);
    EXPECT_TRUE(shows_rows(seen,
                           "  Numero de padiolas de brita 1 = brita 2 para o volume dado: Nbrt= "
                           "17.19577"))
        << describe(seen);
    tmux.send("s{Enter}");
    ASSERT_TRUE(shell_command("stty -g > after"));
    EXPECT_EQ(wait_for_file_line(dir, "after"), before);
    EXPECT_EQ(read_file(dir.file("mc-qlx101.txt")), testing_support::expected("worked.memo"));
}

// The memo that the program writes for `answers` (one a line) read from a file.
std::string memo_for_answers(const std::string& answers) {
    TempDir dir;
    testing_support::write_file(dir.file("answers"), answers);
    const std::string command = "cd " + shell_quoted(dir.path().string()) + " && " +
                                shell_quoted(QLX_PROGRAM) + " < answers > /dev/null";
    if (std::system(command.c_str()) != 0) return "";
    return read_file(dir.file("mc-qlx101.txt"));
}

// A shell with job control in the pane, which runs the program by its file name.
struct JobShell {
    const std::string prompt = "qlx$ ";
    Tmux tmux;
    std::string program_line = std::filesystem::path(QLX_PROGRAM).filename().string();

    explicit JobShell(const TempDir& dir)
        : tmux(80, 25, dir.path().string(),
               "env " + path_with_folder_of(QLX_PROGRAM) + " PS1=" + shell_quoted(prompt) +
                   " HISTFILE= bash --norc --noprofile -i") {}
    testing::AssertionResult command(const std::string& line) const {
        return testing_support::shell_command(tmux, prompt, line);
    }
    bool stopped(const TerminalScreen& s) const {
        return waiting_at(s, prompt) && s.cursor_y > 0 &&
               s.rows[s.cursor_y - 1].find("Stopped") != std::string::npos;
    }
};

// Ctrl+Z with an answer half typed, the shell's own lines scrolling the
// terminal meanwhile, then fg: the screen is the program's again, the answer
// on it with the cursor after it, and editing goes on in it.
TEST_F(InTerminal, FgShowsTheHalfTypedAnswerAndEditingGoesOnInIt) {
    if (std::system("command -v bash > /dev/null 2>&1") != 0) GTEST_SKIP() << "no bash";
    TempDir dir;
    JobShell shell(dir);
    const Tmux& tmux = shell.tmux;
    ASSERT_TRUE(tmux.started()) << tmux.start_error();
    ASSERT_TRUE(shell.command("stty -g > before"));
    const std::string before = wait_for_file_line(dir, "before");
    ASSERT_NE(before, "");
    ASSERT_TRUE(shell.command(shell.program_line));
    const std::pair<std::string, std::string> answers[] = {
        {"", help_prompt}, {"x{Enter}", mix_prompt}, {"2{Enter}", volume_prompt}};
    TerminalScreen seen;
    for (const auto& [keys, prompt] : answers) {
        tmux.send(keys);
        seen = tmux.wait_for_screen([&](auto& s) { return waiting_at(s, prompt); });
        ASSERT_TRUE(waiting_at(seen, prompt)) << describe(seen);
    }
    tmux.send("2");
    const int after_two = static_cast<int>(volume_prompt.size()) + 1;
    seen = tmux.wait_for_screen(
        [&](auto& s) { return cursor_row_is(s, volume_prompt + "2", after_two); });
    ASSERT_TRUE(cursor_row_is(seen, volume_prompt + "2", after_two)) << describe(seen);
    const TerminalScreen held = seen;

    tmux.send("{C-z}");
    seen = tmux.wait_for_screen([&](auto& s) { return shell.stopped(s); });
    ASSERT_TRUE(shell.stopped(seen)) << describe(seen);
    ASSERT_TRUE(shell.command("stty -g > stopped; seq 30"));
    EXPECT_EQ(wait_for_file_line(dir, "stopped"), before);
    ASSERT_TRUE(shell.command("fg"));
    seen = tmux.wait_for_screen([&](auto& s) { return s == held; });
    ASSERT_TRUE(seen == held) << mismatch("after fg", seen, held);
    ASSERT_TRUE(wait_until([&] { return pane_in_raw_mode(tmux); }));

    tmux.send("3");
    const std::string row = volume_prompt + "23";
    seen = tmux.wait_for_screen([&](auto& s) { return cursor_row_is(s, row, after_two + 1); });
    ASSERT_TRUE(cursor_row_is(seen, row, after_two + 1)) << describe(seen);
    tmux.send("{Left}");
    seen = tmux.wait_for_screen([&](auto& s) { return cursor_row_is(s, row, after_two); });
    ASSERT_TRUE(cursor_row_is(seen, row, after_two)) << describe(seen);
    EXPECT_EQ(seen.cursor_y, held.cursor_y);
    tmux.send("{Enter}");
    seen = tmux.wait_for_screen([&](auto& s) { return waiting_at(s, continue_prompt); });
    ASSERT_TRUE(waiting_at(seen, continue_prompt)) << describe(seen);
    EXPECT_TRUE(shows_rows(seen, " Dados:", mix_prompt + "2")) << describe(seen);
    EXPECT_TRUE(shows_rows(seen, mix_prompt + "2", volume_prompt + "23")) << describe(seen);
    tmux.send("S{Enter}");
    ASSERT_TRUE(shell.command("stty -g > after"));
    EXPECT_EQ(wait_for_file_line(dir, "after"), before);
    EXPECT_EQ(read_file(dir.file("mc-qlx101.txt")), memo_for_answers("x\n2\n23\nS\n"));
}

// 300 calculations pasted at the mix question, far more keys than the key
// queue holds: every one is calculated and recorded, in order, and the last
// answer ends the run.
TEST_F(InTerminal, APasteOf300CalculationsRecordsEveryOne) {
    TempDir dir;
    Tmux tmux(80, 25, dir.path().string(), wrapped_program());
    ASSERT_TRUE(tmux.started()) << tmux.start_error();
    TerminalScreen seen;
    ASSERT_TRUE(reaches_mix_question(tmux, seen));

    constexpr int calculations = 300;
    std::string pasted;
    std::string answers = "x\n";
    for (int n = 0; n < calculations; ++n) {
        const std::string mix = std::to_string(n % 5 + 1);
        const std::string volume = std::to_string(n) + ".5";
        const std::string go_on = n + 1 < calculations ? "C" : "S";
        pasted += mix + "\r" + volume + "\r" + go_on + "\r";
        answers += mix + "\n" + volume + "\n" + go_on + "\n";
    }
    ASSERT_TRUE(tmux.paste(dir, pasted));
    EXPECT_TRUE(wait_until([&] { return read_file(dir.file("status")) == "0\n"; },
                           std::chrono::seconds(120)))
        << describe(tmux.screen());
    const std::string memo = read_file(dir.file("mc-qlx101.txt"));
    const std::string reference = memo_for_answers(answers);
    std::size_t blocks = 0;
    for (std::size_t at = memo.find(" Programa QLX102\r\n"); at != std::string::npos;
         at = memo.find(" Programa QLX102\r\n", at + 1)) {
        ++blocks;
    }
    EXPECT_EQ(blocks, static_cast<std::size_t>(calculations));
    EXPECT_EQ(memo.size(), reference.size());
    EXPECT_TRUE(memo == reference) << "the memo's blocks are not those of the pasted answers";
}

// An Esc in a paste. Where the terminal marks the paste, the Esc is dropped
// and what follows it is typed: "4" answers the mix question. Where it does
// not, an Esc ] begins a string that ends at its line's end, so the next line
// answers from its start: all 1,500 calculations are recorded, and nothing is
// left over for the shell once the last answer has ended the run.
TEST_F(InTerminal, AnEscInAPasteLosesNoAnswerAndInventsNone) {
    struct PasteCase {
        const char* what;
        bool marked;
        std::vector<std::pair<int, int>> calculations;  // mix and volume
        std::size_t esc_after;                          // calculations before the Esc
        std::string esc_line;                           // pasted there
    };
    std::vector<std::pair<int, int>> many(1500, {2, 3});
    const PasteCase cases[] = {
        {"a marked paste", true, {{2, 3}, {4, 5}, {1, 2}, {3, 3}}, 1, "\x1b"},
        {"an unmarked paste with a stray Esc ]", false, many, 10, "\x1b]  \r"},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // Whatever the program left unread goes to a file once it has ended.
        Tmux tmux(
            80, 25, dir.path().string(),
            wrapped_program("", "stty -icanon min 0 time 10; cat > rest; echo > rest_read; "));
        ASSERT_TRUE(tmux.started()) << tmux.start_error();
        TerminalScreen seen;
        ASSERT_TRUE(reaches_mix_question(tmux, seen));
        std::string pasted;
        std::string answers = "x\n";
        for (std::size_t n = 0; n < c.calculations.size(); ++n) {
            if (n == c.esc_after) pasted += c.esc_line;
            const auto [mix, volume] = c.calculations[n];
            const std::string go_on = n + 1 < c.calculations.size() ? "C" : "S";
            pasted += std::to_string(mix) + "\r" + std::to_string(volume) + "\r" + go_on + "\r";
            answers += std::to_string(mix) + "\n" + std::to_string(volume) + "\n" + go_on + "\n";
        }
        ASSERT_TRUE(tmux.paste(dir, pasted, c.marked));
        EXPECT_TRUE(wait_until([&] { return read_file(dir.file("status")) == "0\n"; },
                               std::chrono::seconds(120)))
            << describe(tmux.screen());
        EXPECT_FALSE(wait_for_file_line(dir, "rest_read").empty());
        const std::string rest = read_file(dir.file("rest"));
        EXPECT_EQ(rest.size(), 0u) << "left for the shell: " << rest.substr(0, 60) << "...";
        const std::string memo = read_file(dir.file("mc-qlx101.txt"));
        const std::string reference = memo_for_answers(answers);
        EXPECT_EQ(memo.size(), reference.size());
        EXPECT_TRUE(memo == reference) << "the memo's blocks are not those of the pasted answers";
    }
}

// What a terminal sends unasked in the middle of an answer (a mouse report, a
// title, a colour or mode answer, a charset designation) is taken whole and
// dropped: the answer is what was typed around it.
TEST_F(InTerminal, TerminalReportsWithinAnAnswerAreNotTyped) {
    TempDir dir;
    Tmux tmux(80, 25, dir.path().string(), wrapped_program());
    ASSERT_TRUE(tmux.started()) << tmux.start_error();
    const auto answer_with = [&](const std::string& prompt, const std::string& first,
                                 const std::vector<std::string>& reports,
                                 const std::string& second) -> testing::AssertionResult {
        TerminalScreen s = tmux.wait_for_screen([&](auto& t) { return waiting_at(t, prompt); });
        if (!waiting_at(s, prompt)) return testing::AssertionFailure() << describe(s);
        tmux.type(first);
        for (const std::string& report : reports)
            tmux.send_bytes(report);
        tmux.type(second);
        const std::string row = prompt + first + second;
        s = tmux.wait_for_screen([&](auto& t) { return waiting_at(t, row); });
        if (!waiting_at(s, row)) return testing::AssertionFailure() << describe(s);
        tmux.send("{Enter}");
        return testing::AssertionSuccess();
    };
    TerminalScreen seen;
    ASSERT_TRUE(reaches_mix_question(tmux, seen));
    tmux.send("2{Enter}");
    ASSERT_TRUE(answer_with(volume_prompt, "1", {"\x1b[M !!"}, "2"));
    ASSERT_TRUE(reaches(tmux, continue_prompt, seen));
    EXPECT_TRUE(shows_rows(seen, volume_prompt + "12")) << describe(seen);
    tmux.send("c{Enter}");
    ASSERT_TRUE(reaches(tmux, mix_prompt, seen));
    tmux.send("3{Enter}");
    ASSERT_TRUE(
        answer_with(volume_prompt, "4",
                    {"\x1b]0;titulo\x07", "\x1b]11;rgb:0000/0000/0000\x1b\\", "\x1bP1$r0m\x1b\\",
                     "\x1b_abc\x1b\\", "\x1b[?25$p", "\x1b(B", "\x1b#8", "\x1b[<0;10;20M"},
                    "5"));
    ASSERT_TRUE(reaches(tmux, continue_prompt, seen));
    tmux.send("S{Enter}");
    EXPECT_EQ(wait_for_file_line(dir, "status"), "0\n");
    EXPECT_EQ(read_file(dir.file("mc-qlx101.txt")), memo_for_answers("x\n2\n12\nc\n3\n45\nS\n"));
}

TEST_F(InTerminal, KillingTheServerEndsTheProgramWaitingAtAPrompt) {
    const std::pair<std::string, std::string> cases[] = {
        {"", help_prompt},
        {"x{Enter}2{Enter}1.", volume_prompt + "1."},
    };
    for (const auto& [keys, row] : cases) {
        SCOPED_TRACE(row);
        TempDir dir;
        Tmux tmux(80, 25, dir.path().string(),
                  "sh -c " + shell_quoted("echo $$ > pid; exec \"$0\"") + " " +
                      shell_quoted(QLX_PROGRAM));
        ASSERT_TRUE(tmux.started()) << tmux.start_error();
        TerminalScreen seen;
        ASSERT_TRUE(reaches(tmux, help_prompt, seen));
        tmux.send(keys);
        seen = tmux.wait_for_screen([&](auto& s) { return waiting_at(s, row); });
        ASSERT_TRUE(waiting_at(seen, row)) << describe(seen);
        const pid_t program = static_cast<pid_t>(std::atol(wait_for_file_line(dir, "pid").c_str()));
        const pid_t server = tmux.server_pid();
        ASSERT_GT(program, 0);
        ASSERT_GT(server, 0);
        ASSERT_FALSE(testing_support::process_gone(program));

        tmux.kill_server();
        EXPECT_TRUE(wait_until([&] { return testing_support::process_gone(program); }))
            << "the program still runs on a terminal that has gone";
        EXPECT_TRUE(wait_until([&] { return testing_support::process_gone(server); }));
    }
}

// After a resize the terminal shows the program's screen, whatever the terminal
// itself did with its rows: made taller, it brings lines of its history back
// into view, which the program draws over (its rows as they were, the new ones
// blank); made shorter, the rows above the cursor's go. Typing then goes on
// just after the prompt.
TEST_F(InTerminal, AResizeShowsTheProgramsScreen) {
    const int heights[] = {40, 15};
    for (const int height : heights) {
        SCOPED_TRACE("80x" + std::to_string(height));
        TempDir dir;
        Tmux tmux(
            80, 25, dir.path().string(),
            wrapped_program("i=0; while [ $i -lt 60 ]; do echo stale $i; i=$((i+1)); done; "));
        ASSERT_TRUE(tmux.started()) << tmux.start_error();
        TerminalScreen before;
        ASSERT_TRUE(reaches_mix_question(tmux, before));
        TerminalScreen seen;

        ASSERT_TRUE(tmux.resize(80, height));
        TerminalScreen wanted = before;
        const int rows_up = std::max(0, before.cursor_y - (height - 1));
        wanted.rows.erase(wanted.rows.begin(), wanted.rows.begin() + rows_up);
        wanted.rows.resize(static_cast<std::size_t>(height));
        wanted.cursor_y -= rows_up;
        seen = tmux.wait_for_screen([&](auto& s) { return s == wanted; });
        EXPECT_TRUE(seen == wanted) << mismatch("after the resize", seen, wanted);

        tmux.send("2{Enter}");
        ASSERT_TRUE(reaches(tmux, volume_prompt, seen));
        EXPECT_TRUE(shows_rows(seen, mix_prompt + "2", volume_prompt)) << describe(seen);
    }
}

// A resize while a line is typed: the line is laid out again at the new width
// from just after the prompt, and typing goes on at its end.
TEST_F(InTerminal, AResizeWhileTypingKeepsTheLineWhole) {
    TempDir dir;
    Tmux tmux(80, 25, dir.path().string(), wrapped_program());
    ASSERT_TRUE(tmux.started()) << tmux.start_error();
    TerminalScreen seen;
    ASSERT_TRUE(reaches_mix_question(tmux, seen));

    // Wrapped at 80 columns, then at 60.
    const std::string typed = "2" + std::string(48, ' ') + "x";
    tmux.type(typed);
    const std::string first = mix_prompt + typed;
    seen = tmux.wait_for_screen(
        [&](auto& s) { return shows_rows(s, first.substr(0, 80), first.substr(80)); });
    ASSERT_TRUE(shows_rows(seen, first.substr(0, 80), first.substr(80))) << describe(seen);
    ASSERT_TRUE(tmux.resize(60, 25));
    tmux.type("y");
    const std::string line = first + "y";
    const auto laid_out = [&](const TerminalScreen& s) {
        return s.cursor_y > 0 &&
               cursor_row_is(s, line.substr(60), static_cast<int>(line.size()) - 60) &&
               s.rows[static_cast<std::size_t>(s.cursor_y - 1)] == trimmed(line.substr(0, 60));
    };
    seen = tmux.wait_for_screen(laid_out);
    EXPECT_TRUE(laid_out(seen)) << describe(seen);
    tmux.send("{Enter}");
    seen = tmux.wait_for_screen([](auto& s) { return waiting_at(s, volume_prompt); });
    EXPECT_TRUE(waiting_at(seen, volume_prompt)) << describe(seen);
    tmux.send("2.5{Enter}n{Enter}");
    EXPECT_EQ(wait_for_file_line(dir, "status"), "0\n");
}

// A paste of a megabyte of blanks into a line: the program takes every one of
// them (the rest wait in the terminal while the key queue is full), finds no
// number in the line, and answers every key after it as ever.
TEST_F(InTerminal, TheProgramAnswersAfterALargePaste) {
    TempDir dir;
    Tmux tmux(80, 25, dir.path().string(), wrapped_program());
    ASSERT_TRUE(tmux.started()) << tmux.start_error();
    TerminalScreen seen;
    ASSERT_TRUE(reaches_mix_question(tmux, seen));

    const std::string pasted = dir.file("pasted");
    std::ofstream(pasted) << std::string(1 << 20, ' ');
    ASSERT_EQ(tmux.run({"load-buffer", pasted}).status, 0);
    ASSERT_EQ(tmux.run({"paste-buffer", "-t", "qlx"}).status, 0);
    tmux.send("{Enter}");
    // Refused and asked again, below the line of blanks.
    const auto asked_again = [](const TerminalScreen& s) {
        return waiting_at(s, mix_prompt) && s.cursor_y > 0 &&
               s.rows[static_cast<std::size_t>(s.cursor_y - 1)].find("invalido") !=
                   std::string::npos;
    };
    EXPECT_TRUE(wait_until([&] { return asked_again(tmux.screen()); }, std::chrono::seconds(60)))
        << describe(tmux.screen());
    tmux.send("2{Enter}");
    seen = tmux.wait_for_screen([](auto& s) { return waiting_at(s, volume_prompt); });
    EXPECT_TRUE(waiting_at(seen, volume_prompt)) << describe(seen);
    tmux.send("2.5{Enter}");
    seen = tmux.wait_for_screen([](auto& s) { return waiting_at(s, continue_prompt); });
    EXPECT_TRUE(waiting_at(seen, continue_prompt)) << describe(seen);
    tmux.send("n{Enter}");
    EXPECT_EQ(wait_for_file_line(dir, "status"), "0\n");
}

// A terminal that declares no abilities (TERM unset, empty or dumb, as in an
// editor's shell buffer) gets the dialogue as plain text: the prompts, the
// answers echoed as typed, and not one control sequence.
TEST_F(InTerminal, ATerminalWithoutAbilitiesGetsPlainText) {
    for (const char* env : {"env -u TERM", "env TERM=", "env TERM=dumb"}) {
        SCOPED_TRACE(env);
        TempDir dir;
        // The program waits for the pane's output to be recorded.
        Tmux tmux(
            80, 25, dir.path().string(),
            std::string(env) + " " + wrapped_program("while [ ! -e go ]; do sleep 0.02; done; "));
        ASSERT_TRUE(tmux.started()) << tmux.start_error();
        const std::string recorded = dir.file("pane.out");
        tmux.run({"pipe-pane", "-t", "qlx", "-o", "cat >> " + shell_quoted(recorded)});
        std::ofstream(dir.file("go")).close();
        TerminalScreen seen;
        ASSERT_TRUE(reaches_mix_question(tmux, seen));
        tmux.send("2{Enter}");
        ASSERT_TRUE(reaches(tmux, volume_prompt, seen));
        EXPECT_TRUE(shows_rows(seen, mix_prompt + "2", volume_prompt)) << describe(seen);
        tmux.send("2.5{Enter}");
        ASSERT_TRUE(reaches(tmux, continue_prompt, seen));
        tmux.send("n{Enter}");
        EXPECT_EQ(wait_for_file_line(dir, "status"), "0\n");
        EXPECT_TRUE(wait_until([&] {
            return read_file(recorded).find(continue_prompt + "n") != std::string::npos;
        })) << read_file(recorded);
        EXPECT_EQ(read_file(recorded).find('\x1b'), std::string::npos) << read_file(recorded);
    }
}

// Started in a session of its own, as `su - user -c` or `setsid` start it, the
// program's terminal is not its controlling terminal: no job control applies
// there, so the program takes the keys itself and each answer shows once, as
// typed; the terminal's settings come back as they were.
TEST_F(InTerminal, ATerminalThatIsNotTheControllingOneIsStillTheProgramsOwn) {
    if (std::system("command -v setsid > /dev/null 2>&1") != 0) GTEST_SKIP() << "no setsid";
    TempDir dir;
    const std::string script =
        "stty -g > before; setsid -w \"$0\"; echo $? > status; stty -g > after; exec sleep 1000";
    Tmux tmux(80, 25, dir.path().string(),
              "sh -c " + shell_quoted(script) + " " + shell_quoted(QLX_PROGRAM));
    ASSERT_TRUE(tmux.started()) << tmux.start_error();
    TerminalScreen seen;
    ASSERT_TRUE(reaches_mix_question(tmux, seen));
    tmux.send("2{Enter}");
    ASSERT_TRUE(reaches(tmux, volume_prompt, seen));
    EXPECT_TRUE(shows_rows(seen, mix_prompt + "2", volume_prompt)) << describe(seen);
    tmux.send("2.5{Enter}");
    ASSERT_TRUE(reaches(tmux, continue_prompt, seen));
    // A terminal left echoing would show each answer a second time, alone on
    // the row below its question.
    for (const char* echoed : {"x", "2", "2.5"})
        EXPECT_EQ(std::count(seen.rows.begin(), seen.rows.end(), echoed), 0)
            << echoed << " echoed twice: " << describe(seen);
    tmux.send("n{Enter}");
    EXPECT_EQ(wait_for_file_line(dir, "status"), "0\n");
    const std::string before = wait_for_file_line(dir, "before");
    EXPECT_NE(before, "");
    EXPECT_EQ(wait_for_file_line(dir, "after"), before);
    const std::string memo = read_file(dir.file("mc-qlx101.txt"));
    EXPECT_EQ(std::count(memo.begin(), memo.end(), '\n'), 41);
}

// The screen after a resize at the mix-number question, once the program waits
// at the continue question: the report and the prompt are wrapped at the new
// width, and the cursor stands after the prompt. A terminal made shorter than
// it was at start has no rows below its new bottom, so the output has to stay
// within the rows it still has.
TEST_F(InTerminal, AResizeBetweenPromptsIsFollowedByTheNextOutput) {
    const std::string long_line =
        "  Numero de padiolas de brita 1 = brita 2 para o volume dado: Nbrt= 17.19577";
    const int sizes[][2] = {{60, 25}, {60, 20}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        TempDir dir;
        Tmux tmux(80, 25, dir.path().string(), wrapped_program());
        ASSERT_TRUE(tmux.started()) << tmux.start_error();
        TerminalScreen seen;
        ASSERT_TRUE(reaches_mix_question(tmux, seen));

        ASSERT_TRUE(tmux.resize(width, height));
        tmux.send("2{Enter}2.5{Enter}");
        const std::string prompt_head = continue_prompt.substr(0, static_cast<std::size_t>(width));
        const std::string prompt_tail = continue_prompt.substr(static_cast<std::size_t>(width));
        const auto waits_wrapped = [&](const TerminalScreen& s) {
            return cursor_row_is(s, prompt_tail, static_cast<int>(prompt_tail.size())) &&
                   s.cursor_y > 0 && s.rows[s.cursor_y - 1] == trimmed(prompt_head);
        };
        seen = tmux.wait_for_screen(waits_wrapped);
        EXPECT_TRUE(waits_wrapped(seen)) << describe(seen);
        EXPECT_TRUE(shows_rows(seen, long_line.substr(0, static_cast<std::size_t>(width)),
                               long_line.substr(static_cast<std::size_t>(width))))
            << describe(seen);
        tmux.send("n{Enter}");
        EXPECT_EQ(wait_for_file_line(dir, "status"), "0\n");
    }
}

}  // namespace
