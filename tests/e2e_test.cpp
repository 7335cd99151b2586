// The built program with redirected standard streams, in a fresh working
// folder: standard output, the memo file and the exit status, byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "build_settings.h"
#include "crash_record.h"
#include "expected_files.h"
#include "file_stream.h"
#include "help_page.h"
#include "test_files.h"

namespace {

using testing_support::expected;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

struct ProgramRun {
    int status = -1;
    std::string out;
};

// QLX102_PROGRAM, a command such as "wine /path/qlx102.exe", runs another
// build of the program against the same expected files.
const char* other_program() {
    const char* other = std::getenv("QLX102_PROGRAM");
    return other != nullptr && *other != '\0' ? other : nullptr;
}

std::string shell_quoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string program_command() {
    if (const char* other = other_program()) return other;
    return shell_quoted(QLX_PROGRAM);
}

// Runs the program in `dir` with `input` as standard input.
ProgramRun run_program(const TempDir& dir, const std::string& input, const std::string& prefix = "",
                       const std::string& arguments = "",
                       const std::string& program = program_command()) {
    write_file(dir.file("stdin.bin"), input);
    const std::string command =
        prefix + program + arguments + " < stdin.bin > stdout.bin 2> stderr.bin";
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const int raw = std::system(command.c_str());
    std::filesystem::current_path(previous);
    ProgramRun run;
    // POSIX shells report the exit code in the high byte.
    run.status = raw > 255 ? raw >> 8 : raw;
    run.out = read_file(dir.file("stdout.bin"));
    EXPECT_EQ(read_file(dir.file("stderr.bin")), "");
    return run;
}

std::string memo_of(const TempDir& dir) {
    return read_file(dir.file("mc-qlx101.txt"));
}

// A stand-in opener in `dir` that writes its argument count and then each
// argument on a line of opened.txt; the prefix puts it first on the PATH.
std::string stand_in_opener(const TempDir& dir) {
    write_file(dir.file("xdg-open"),
               "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } >> " +
                   shell_quoted(dir.file("opened.txt")) + "\n");
    std::filesystem::permissions(dir.file("xdg-open"), std::filesystem::perms::owner_all);
    return "PATH=" + shell_quoted(dir.path().string()) + ":\"$PATH\" ";
}

// The opener runs detached, so it may finish after the program.
std::string opened(const TempDir& dir) {
    for (int k = 0; k < 100 && !std::filesystem::exists(dir.file("opened.txt")); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return read_file(dir.file("opened.txt"));
}

TEST(Redirected, WorkedExampleGivesTheReportAndOneMemoBlock) {
    TempDir dir;
    ProgramRun run = run_program(dir, "x\n2\n2.5\nS\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, expected("worked.out"));
    EXPECT_EQ(memo_of(dir), expected("worked.memo"));
}

TEST(Redirected, StoredValuesNotTypedTextReachTheMemo) {
    TempDir dir;
    ProgramRun run = run_program(dir, "x\r\n2.0\r\n2.50\r\nS\r\n", "", " ignored arguments");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, expected("worked.out"));
    EXPECT_EQ(memo_of(dir), expected("worked.memo"));
}

// --help and --version answer and end: nothing is read, no memo is written.
TEST(CommandLine, HelpAndVersionPrintOnStandardOutputAndEnd) {
    const std::string version = std::string("qlx102 ") + calc::build_settings::version + "\n";
    struct Case {
        const char* arguments;
        const char* begins;
    };
    for (const Case& c : {Case{" --help", "Uso: qlx102 [--help | --version]\n"},
                          Case{" ignored --help --version", "Uso: qlx102"},
                          Case{" --version", "qlx102 "}, Case{" -x --version --help", "qlx102 "}}) {
        TempDir dir;
        ProgramRun run = run_program(dir, "x\n2\n2.5\nS\n", "", c.arguments);
        std::string out;
        for (const char ch : run.out) {
            if (ch != '\r') out += ch;  // a Windows build's text-mode stream
        }
        EXPECT_EQ(run.status, 0) << c.arguments;
        EXPECT_EQ(out.rfind(c.begins, 0), 0u) << c.arguments << "\n" << out;
        EXPECT_FALSE(std::filesystem::exists(dir.file("mc-qlx101.txt"))) << c.arguments;
        if (out.starts_with("qlx102 ")) {
            EXPECT_EQ(out, version);
            continue;
        }
        // Portuguese then English, in plain ASCII lines that fit 80 columns.
        EXPECT_NE(out.find("\nUsage: qlx102 [--help | --version]\n"), std::string::npos);
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LE(line.size(), 80u) << line;
            for (const char ch : line)
                EXPECT_TRUE(ch >= ' ' && ch <= '~') << line;
        }
    }
}

TEST(Redirected, HelpAnswerThenTwoCalculationsUntilTheStreamEnds) {
    TempDir dir;
    std::string prefix;
    const bool posix_shell = std::filesystem::exists("/bin/sh");
    if (posix_shell) prefix = stand_in_opener(dir);
    ProgramRun run = run_program(dir, "A\n2\n1\nC\n3\n0.5\n", prefix);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, expected("two_turns.out"));
    EXPECT_EQ(memo_of(dir), expected("two_turns.memo"));
    const std::string host = calc::build_settings::help_host;
    if (posix_shell && !host.empty()) {
        EXPECT_EQ(opened(dir), "1\nhttp://" + host + "/aj-qlx10.php\n");
    } else if (posix_shell && other_program() == nullptr) {
        // The page that the build placed beside the program, as installed.
        EXPECT_EQ(opened(dir),
                  "1\n" + textio::file_url(QLX_BUILD_PAGE, textio::PathStyle::posix) + "\n");
    }
}

// The program copied into a folder whose name holds what a shell, a URL or a
// code page would take apart, laid out as an installation.
struct OddInstall {
    static constexpr const char* folder =
        "obra com espa\xc3\xa7o & 100% ^ #? 'aspas' \"duplas\" \xe2\x82\xac";
    static constexpr const char* folder_in_url =
        "obra%20com%20espa%C3%A7o%20%26%20100%25%20%5E%20%23%3F%20%27aspas%27%20%22duplas%22%20%E2%"
        "82%AC";
    explicit OddInstall(const TempDir& dir) : root(dir.path() / "install" / folder) {
        std::filesystem::create_directories(root / "bin");
        std::filesystem::create_directories(root / "share/doc/qlx102");
        std::filesystem::copy_file(QLX_PROGRAM, root / "bin/qlx102");
        page = root / "share/doc/qlx102/ajuda.html";
        write_file(page.string(), read_file(QLX_BUILD_PAGE));
    }
    std::string command() const { return shell_quoted((root / "bin/qlx102").string()); }
    std::filesystem::path root;
    std::filesystem::path page;
};

TEST(Redirected, InstalledPageOpensAsOneFileAddressWhateverTheFolderIsCalled) {
    if (other_program() != nullptr) GTEST_SKIP() << "the copied program is this build's";
    if (!std::filesystem::exists("/bin/sh")) GTEST_SKIP() << "needs a POSIX shell";
    if (!std::string(calc::build_settings::help_host).empty()) GTEST_SKIP() << "built with a host";
    TempDir dir;
    OddInstall install(dir);
    ProgramRun run =
        run_program(dir, "a\n2\n2.5\nS\n", stand_in_opener(dir), "", install.command());
    EXPECT_EQ(run.out, expected("worked.out"));
    const std::string base =
        textio::file_url((dir.path() / "install").string(), textio::PathStyle::posix);
    EXPECT_EQ(opened(dir),
              "1\n" + base + "/" + OddInstall::folder_in_url + "/share/doc/qlx102/ajuda.html\n");
}

TEST(Redirected, AMissingPageOpensNothingAndTheDialogueGoesOn) {
    if (other_program() != nullptr) GTEST_SKIP() << "the copied program is this build's";
    if (!std::filesystem::exists("/bin/sh")) GTEST_SKIP() << "needs a POSIX shell";
    if (!std::string(calc::build_settings::help_host).empty()) GTEST_SKIP() << "built with a host";
    TempDir dir;
    OddInstall install(dir);
    std::filesystem::remove(install.page);
    // A page in the working folder is not the installed one.
    write_file(dir.file("ajuda.html"), "<html></html>");
    ProgramRun run =
        run_program(dir, "A\n2\n1\nC\n3\n0.5\n", stand_in_opener(dir), "", install.command());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, expected("two_turns.out"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(std::filesystem::exists(dir.file("opened.txt")));
}

TEST(Redirected, HelpOpensOnlyForTheAnswerAOrA) {
    if (!std::filesystem::exists("/bin/sh")) GTEST_SKIP() << "needs a POSIX shell";
    for (const char* answer : {"b", "AA", "ajuda", "", " A,", "a"}) {
        TempDir dir;
        run_program(dir, std::string(answer) + "\n", stand_in_opener(dir));
        const bool opens = std::string(answer) == "a" || std::string(answer) == " A,";
        for (int k = 0; opens && k < 100 && !std::filesystem::exists(dir.file("opened.txt")); ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(std::filesystem::exists(dir.file("opened.txt")), opens) << "'" << answer << "'";
    }
}

TEST(Redirected, MixNumbersThatNameNoMixAreAskedAgain) {
    TempDir dir;
    ProgramRun run = run_program(dir, "x\n7\n0\n2\n2.5\nn\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, expected("invalid_mix.out"));
    EXPECT_EQ(memo_of(dir), expected("worked.memo"));
}

TEST(Redirected, InputEndingAfterARefusedMixNumberEndsTheDialogue) {
    for (const char* input : {"\n9\n", "", "A"}) {
        TempDir dir;
        // "A" asks for the help page: a stand-in opener, never the machine's own.
        write_file(dir.file("xdg-open"), "#!/bin/sh\n");
        std::filesystem::permissions(dir.file("xdg-open"), std::filesystem::perms::owner_all);
        ProgramRun run = run_program(dir, input, "PATH=\"" + dir.path().string() + ":$PATH\" ");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, expected("invalid_at_end.out")) << "'" << input << "'";
        EXPECT_FALSE(std::filesystem::exists(dir.file("mc-qlx101.txt")));
    }
}

TEST(Redirected, CommaEndsTheVolumeAndTheRestAnswersTheContinueQuestion) {
    TempDir dir;
    ProgramRun run = run_program(dir, "x\n2\n2,5\n");
    EXPECT_EQ(run.out, expected("comma_volume.out"));
    EXPECT_EQ(memo_of(dir), expected("comma_volume.memo"));
}

TEST(Redirected, MemoIsAppendedAfterEarlierBytesAcrossRuns) {
    TempDir dir;
    write_file(dir.file("mc-qlx101.txt"), "earlier text without a line end");
    run_program(dir, "x\n2\n2.5\nS\n");
    run_program(dir, "x\n2\n2.5\nS\n");
    EXPECT_EQ(memo_of(dir), "earlier text without a line end" + expected("worked.memo") +
                                expected("worked.memo"));
}

TEST(Redirected, ABlockThatAKilledRunLeftTornIsTakenOutBeforeTheNext) {
    TempDir dir;
    const std::string block = expected("worked.memo");
    // A killed write stops on a page boundary: blocks, the last one torn there.
    std::string blocks;
    while (blocks.size() <= 4096)
        blocks += block;
    const std::size_t whole = blocks.size() - block.size();
    write_file(dir.file("mc-qlx101.txt"), blocks.substr(0, 4096));
    // The killed run's crash record, where the file system keeps them; where it
    // keeps none (and under Wine, whose folders have no streams) the torn
    // block's shape is what the program goes by.
    {
        textio::PlatformFileSystem file_system;
        auto memo = file_system.open(dir.file("mc-qlx101.txt"), "ab", 0);
        ASSERT_NE(memo, nullptr);
        memo->set_crash_record(textio::crash_record_text(static_cast<int64_t>(whole), block));
        memo->close();
    }
    run_program(dir, "x\n2\n2.5\nS\n");
    EXPECT_EQ(memo_of(dir), blocks.substr(0, whole) + block);
}

TEST(Redirected, AFinishedBlockAnEditorTrimmedIsKept) {
    TempDir dir;
    const std::string block = expected("worked.memo");
    const std::string trimmed = block + block.substr(0, block.size() - 2);
    write_file(dir.file("mc-qlx101.txt"), trimmed);
    run_program(dir, "x\n2\n2.5\nS\n");
    EXPECT_EQ(memo_of(dir), trimmed + block);
}

TEST(Redirected, AMemoThatCannotBeWrittenIsReported) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("mc-qlx101.txt"));
    ProgramRun run = run_program(dir, "x\n2\n2.5\nS\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, expected("memo_refused.out"));
}

TEST(Redirected, ASpecialFileInTheMemosPlaceIsRefusedAtOnce) {
    if (std::getenv("QLX102_PROGRAM") != nullptr || !std::filesystem::exists("/dev/null"))
        GTEST_SKIP() << "needs POSIX special files";
    for (const std::string kind : {"fifo", "device"}) {
        TempDir dir;
        const std::string memo = dir.file("mc-qlx101.txt");
        if (kind == "fifo") {
            ASSERT_EQ(std::system(("mkfifo '" + memo + "'").c_str()), 0);
        } else {
            std::filesystem::create_symlink("/dev/null", memo);
        }
        ProgramRun run = run_program(dir, "x\n2\n2.5\nS\n", "timeout 20 ");
        EXPECT_EQ(run.status, 0) << kind;
        EXPECT_EQ(run.out, expected("memo_refused.out")) << kind;
    }
}

}  // namespace
