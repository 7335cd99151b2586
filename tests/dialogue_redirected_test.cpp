// Whole dialogues in-process with redirected streams: the memo under a failing
// file system, and what the dialogue passes to the platform.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "console_memory.h"
#include "dialogue.h"
#include "dialogue_texts.h"
#include "expected_files.h"
#include "failing_file_system.h"
#include "test_files.h"

namespace calc {
namespace {

using testing_support::expected;
using testing_support::FailingFileSystem;
using testing_support::FaultPlan;
using testing_support::read_file;
using testing_support::TempDir;

// A program installed in `dir` as this platform lays it out, with the path of
// its help page in `page`; the page itself is not written.
textio::ProgramFile install_in(const TempDir& dir, std::string& page) {
    // The folder names of this platform's temporary folder.
    if (dir.path().string().starts_with('/')) {
        std::filesystem::create_directories(dir.path() / "share/doc/qlx102");
        page = dir.file("share/doc/qlx102/ajuda.html");
        return {dir.file("bin/qlx102"), textio::PathStyle::posix};
    }
    page = dir.file("ajuda.html");
    return {dir.file("qlx102.exe"), textio::PathStyle::windows};
}

// Runs the dialogue in `dir` with `input` as redirected standard input, as a
// program installed there with its help page.
struct RedirectedSession {
    RedirectedSession(const TempDir& dir, std::string input, textio::FileSystem& file_system)
        : in(std::move(input)),
          s(console, in, file_system, exit_steps),
          previous(std::filesystem::current_path()) {
        console.set_input_is_console(false);
        console.set_output_is_console(false);
        console.set_program_file(install_in(dir, page));
        testing_support::write_file(page, "<html></html>");
        std::filesystem::current_path(dir.path());
        status = run_session(s, 0, nullptr);
        exit_steps.run_all();
        std::filesystem::current_path(previous);
    }
    textio::MemoryConsole console;
    textio::StringByteStream in;
    textio::ManualExitSteps exit_steps;
    textio::TextServices s;
    std::filesystem::path previous;
    std::string page;
    int status = -1;
};

// How often the help answer opened a page, hosted or installed.
std::size_t help_openings(const textio::MemoryConsole& console) {
    return console.commands().size() + console.opened_pages().size();
}

std::size_t count_of(const std::string& text, std::string_view part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

const std::string three_turns = "x\n2\n2.5\nC\n2\n2.5\nc\n2\n2.5\nS\n";

TEST(DialogueFaults, EveryFailingStepLosesOnlyItsOwnBlock) {
    const std::string block = expected("worked.memo");
    // A run without faults counts the opens, writes and closes of three turns.
    FaultPlan counting;
    {
        TempDir dir;
        FailingFileSystem file_system(counting);
        RedirectedSession run(dir, three_turns, file_system);
        ASSERT_EQ(read_file(dir.file("mc-qlx101.txt")), block + block + block);
        ASSERT_EQ(count_of(run.console.redirected_output(), texts::memo_warning), 0u);
    }
    ASSERT_EQ(counting.opens, 3);
    ASSERT_EQ(counting.closes, 3);
    const int writes_per_block = counting.writes / 3;

    const std::string last_line = "Nbrt= 17.19577\r\n";
    auto check = [&](FaultPlan plan, int failed_turn, const std::string& what) {
        TempDir dir;
        FailingFileSystem file_system(plan);
        RedirectedSession run(dir, three_turns, file_system);
        EXPECT_EQ(run.status, 0);
        std::string kept;
        for (int turn = 0; turn < 3; ++turn) {
            if (turn != failed_turn) kept += block;
        }
        EXPECT_EQ(read_file(dir.file("mc-qlx101.txt")), kept) << what;
        const std::string out = run.console.redirected_output();
        EXPECT_EQ(count_of(out, texts::memo_warning), 1u) << what;
        // The warning follows that turn's report, before its empty line.
        std::size_t report_end = 0;
        for (int turn = 0; turn <= failed_turn; ++turn)
            report_end = out.find(last_line, report_end + 1);
        EXPECT_EQ(out.compare(report_end + last_line.size(), texts::memo_warning.size() + 4,
                              std::string(texts::memo_warning) + "\r\n\r\n"),
                  0)
            << what;
    };
    for (int turn = 0; turn < 3; ++turn) {
        FaultPlan open_fails;
        open_fails.fail_open = turn + 1;
        check(open_fails, turn, "open of turn " + std::to_string(turn));
        FaultPlan close_fails;
        close_fails.fail_close = turn + 1;
        check(close_fails, turn, "close of turn " + std::to_string(turn));
    }
    for (int write = 1; write <= counting.writes; ++write) {
        FaultPlan write_fails;
        write_fails.fail_write = write;
        check(write_fails, (write - 1) / writes_per_block, "write " + std::to_string(write));
    }
}

TEST(DialogueFaults, ACrashRecordCallThatFailsLosesNoBlockAndShowsNoWarning) {
    const std::string block = expected("worked.memo");
    for (const textio::CrashRecordStatus failure :
         {textio::CrashRecordStatus::unsupported, textio::CrashRecordStatus::failed}) {
        for (int call = 0; call < 3; ++call) {
            for (int turn = 1; turn <= 3; ++turn) {
                const std::string what = "call " + std::to_string(call) + " of turn " +
                                         std::to_string(turn) + ", failure " +
                                         std::to_string(static_cast<int>(failure));
                testing_support::CrashRecordShelf shelf;
                FaultPlan plan;
                plan.shelf = &shelf;
                plan.crash_record_failure = failure;
                (call == 0   ? plan.fail_crash_record_read
                 : call == 1 ? plan.fail_crash_record_set
                             : plan.fail_crash_record_remove) = turn;
                TempDir dir;
                FailingFileSystem file_system(plan);
                RedirectedSession run(dir, three_turns, file_system);
                EXPECT_EQ(read_file(dir.file("mc-qlx101.txt")), block + block + block) << what;
                EXPECT_EQ(count_of(run.console.redirected_output(), texts::memo_warning), 0u)
                    << what;
            }
        }
    }
}

TEST(DialogueRedirected, HelpAnswerFollowsTheBuildsHost) {
    TempDir dir;
    textio::PlatformFileSystem file_system;
    RedirectedSession run(dir, "a\n", file_system);
    const std::string host = build_settings::help_host;
    if (host.empty()) {
        EXPECT_TRUE(run.console.commands().empty());
        EXPECT_EQ(run.console.opened_pages(), std::vector<std::string>{run.page});
    } else {
        EXPECT_EQ(run.console.commands(),
                  std::vector<std::string>{"cmd /c start http://" + host + "/aj-qlx10.php "});
    }
}

// The help answer on its own, for a program placed in `dir` as installed.
struct HelpAnswer {
    explicit HelpAnswer(const TempDir& dir) : program(install_in(dir, page)) {
        console.set_program_file(program);
    }
    void answer(std::string_view host) { open_help(s, host); }

    std::string page;
    textio::ProgramFile program;
    textio::MemoryConsole console;
    textio::StringByteStream in{""};
    textio::ManualExitSteps exit_steps;
    textio::PlatformFileSystem file_system;
    textio::TextServices s{console, in, file_system, exit_steps};
};

TEST(DialogueHelp, WithAHostTheHelpCommandNamesTheHostedPage) {
    TempDir dir;
    HelpAnswer help(dir);
    testing_support::write_file(help.page, "<html></html>");
    help.answer("www.example.com");
    EXPECT_EQ(help.console.commands(),
              std::vector<std::string>{"cmd /c start http://www.example.com/aj-qlx10.php "});
    EXPECT_TRUE(help.console.opened_pages().empty());
    EXPECT_EQ(help_address("h.example"), "http://h.example/aj-qlx10.php");
}

// A page that could not be opened is named on the console, so that it can be
// opened by hand; one that opened, or that is not there, is not.
TEST(DialogueHelp, APageThatCouldNotBeOpenedIsNamedOnOneLine) {
    struct Case {
        const char* what;
        std::string_view host;
        int result;
        bool page_there;
        bool named;
    };
    const Case cases[] = {
        {"installed, the opener failed", "", 3, true, true},
        {"installed, no opener", "", 127, true, true},
        {"installed, opened", "", 0, true, false},
        {"installed page missing", "", 3, false, false},
        {"hosted, the command failed", "www.example.com", 1, true, true},
        {"hosted, opened", "www.example.com", 0, true, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        HelpAnswer help(dir);
        if (c.page_there) testing_support::write_file(help.page, "<html></html>");
        help.console.set_input_is_console(false);
        help.console.set_output_is_console(false);
        help.console.set_command_result(c.result);
        help.answer(c.host);
        const std::string location =
            c.host.empty() ? help.page : "http://" + std::string(c.host) + "/aj-qlx10.php";
        EXPECT_EQ(help.console.redirected_output(),
                  c.named ? "  Pagina de ajuda: " + location + "\r\n" : "")
            << c.what;
    }
}

TEST(DialogueHelp, WithoutAHostTheInstalledPageOpensWhenItIsThere) {
    TempDir dir;
    {
        HelpAnswer help(dir);
        testing_support::write_file(help.page, "<html></html>");
        help.answer("");
        EXPECT_EQ(help.console.opened_pages(), std::vector<std::string>{help.page});
        EXPECT_TRUE(help.console.commands().empty());
    }
    {
        HelpAnswer missing(dir);
        std::filesystem::remove(missing.page);
        missing.answer("");
        EXPECT_TRUE(missing.console.opened_pages().empty());
        EXPECT_TRUE(missing.console.commands().empty());
    }
    {
        HelpAnswer folder(dir);
        std::filesystem::create_directories(folder.page);
        folder.answer("");
        EXPECT_TRUE(folder.console.opened_pages().empty()) << "a folder named like the page";
    }
    {
        HelpAnswer unknown(dir);
        testing_support::write_file(unknown.page, "<html></html>");
        unknown.console.set_program_file({"", unknown.program.style});
        unknown.answer("");
        EXPECT_TRUE(unknown.console.opened_pages().empty()) << "no program path";
    }
}

// The help page opens, hosted or installed, for the answers A and a alone,
// however the item reader finds them in the line; for anything else nothing
// opens.
TEST(DialogueRedirected, HelpOpensOnlyForTheAnswerAOrA) {
    const std::pair<std::string, bool> answers[] = {
        {"A", true},   {"a", true},      {" A,", true}, {"\"a\"", true}, {"b", false},
        {"AA", false}, {"ajuda", false}, {"", false},   {" ", false},    {"\"A \"", false},
        {"Aa", false}, {"C", false},     {"1", false},  {",A", false},
    };
    for (const auto& [answer, opens] : answers) {
        TempDir dir;
        textio::PlatformFileSystem file_system;
        RedirectedSession run(dir, answer + "\n", file_system);
        EXPECT_EQ(help_openings(run.console), opens ? 1u : 0u) << "'" << answer << "'";
    }
}

TEST(DialogueRedirected, AZeroByteEndsATextAnswer) {
    TempDir dir;
    textio::PlatformFileSystem file_system;
    // "A", a zero byte: the help answer. "C", a zero byte, "x": go on.
    RedirectedSession run(dir, std::string("A\0\n2\n2.5\nC\0x\n2\n2.5\nS\n", 22), file_system);
    EXPECT_EQ(help_openings(run.console), 1u);
    const std::string block = expected("worked.memo");
    EXPECT_EQ(read_file(dir.file("mc-qlx101.txt")), block + block);
}

TEST(DialogueRedirected, EndStepsCloseAChannelLeftOpen) {
    TempDir dir;
    textio::PlatformFileSystem file_system;
    textio::MemoryConsole console;
    textio::StringByteStream in("");
    textio::ManualExitSteps exit_steps;
    textio::TextServices s(console, in, file_system, exit_steps);
    console.set_input_is_console(false);
    console.set_output_is_console(false);
    run_session(s, 0, nullptr);
    ASSERT_EQ(s.files.open_append(dir.file("left-open.txt"), 3), textio::status_ok);
    s.files.channel_write(3, "kept", 4);
    exit_steps.run_all();
    EXPECT_EQ(read_file(dir.file("left-open.txt")), "kept");
}

}  // namespace
}  // namespace calc
