// The form's calculation against the dialogue's: the same memo block, byte for
// byte, for the same answers; the same report lines; nothing appended for an
// unknown mix; a memo in the way reported, not written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "console_memory.h"
#include "dialogue.h"
#include "form_calculation.h"
#include "test_files.h"

namespace calc {
namespace {

using testing_support::read_file;
using testing_support::TempDir;

// Runs in `dir` for as long as it lives.
class InFolder {
  public:
    explicit InFolder(const TempDir& dir) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir.path());
    }
    ~InFolder() { std::filesystem::current_path(previous_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

  private:
    std::filesystem::path previous_;
};

// The memo that the dialogue leaves for these redirected answers, and what it
// printed.
std::string dialogue_memo(const std::string& answers, std::string* printed = nullptr) {
    TempDir dir;
    InFolder here(dir);
    textio::MemoryConsole console;
    console.set_input_is_console(false);
    console.set_output_is_console(false);
    textio::StringByteStream in(answers);
    textio::PlatformFileSystem file_system;
    textio::ManualExitSteps exit_steps;
    {
        textio::TextServices s(console, in, file_system, exit_steps);
        run_session(s, 0, nullptr);
        exit_steps.run_all();
    }
    if (printed != nullptr) *printed = console.redirected_output();
    return read_file(dir.file("mc-qlx101.txt"));
}

struct Answers {
    const char* mix;
    const char* volume;
};

TEST(FormCalculation, AppendsTheDialoguesBlockForTheSameAnswers) {
    const Answers cases[] = {{"2", "2.5"},    {"1", "1.06"},      {"1", "0.27"},
                             {"5", "0.75"},   {"3", "1e-3"},      {"4", "123456.7"},
                             {"2.0", "2.50"}, {"1.99999999", "3"}};
    for (const Answers& a : cases) {
        SCOPED_TRACE(std::string(a.mix) + " " + a.volume);
        std::string printed;
        const std::string wanted =
            dialogue_memo(std::string("x\n") + a.mix + "\n" + a.volume + "\nn\n", &printed);
        TempDir dir;
        InFolder here(dir);
        textio::PlatformFileSystem file_system;
        const FormCalculation form = calculate_for_form(file_system, a.mix, a.volume);
        EXPECT_TRUE(form.mix_known);
        EXPECT_TRUE(form.memo_written);
        EXPECT_EQ(read_file(dir.file("mc-qlx101.txt")), wanted);
        // The block's data lines and report, as the form shows them.
        const std::size_t data = wanted.find("  Numero de ordem");
        const std::size_t end = wanted.rfind("\r\n\r\n");
        ASSERT_NE(data, std::string::npos);
        EXPECT_EQ(form.lines, wanted.substr(data, end + 2 - data));
        // And the report is the one the dialogue printed.
        const std::size_t report = form.lines.find(" Resultados:");
        EXPECT_NE(printed.find(form.lines.substr(report)), std::string::npos);
    }
}

TEST(FormCalculation, BlocksFollowEachOtherAsTheDialoguesTurnsDo) {
    const std::string wanted = dialogue_memo("x\n2\n2.5\nc\n5\n0.75\nn\n");
    TempDir dir;
    InFolder here(dir);
    textio::PlatformFileSystem file_system;
    calculate_for_form(file_system, "2", "2.5");
    calculate_for_form(file_system, "5", "0.75");
    EXPECT_EQ(read_file(dir.file("mc-qlx101.txt")), wanted);
}

TEST(FormCalculation, AnUnknownMixAppendsNothing) {
    for (const char* mix : {"0", "6", "2.5", "", "x"}) {
        TempDir dir;
        InFolder here(dir);
        textio::PlatformFileSystem file_system;
        const FormCalculation form = calculate_for_form(file_system, mix, "1");
        EXPECT_FALSE(form.mix_known) << mix;
        EXPECT_FALSE(form.memo_written) << mix;
        EXPECT_TRUE(form.lines.empty()) << mix;
        EXPECT_FALSE(std::filesystem::exists(dir.file("mc-qlx101.txt"))) << mix;
    }
}

TEST(FormCalculation, AMemoThatCannotBeWrittenIsReported) {
    TempDir dir;
    InFolder here(dir);
    std::filesystem::create_directory(dir.file("mc-qlx101.txt"));
    textio::PlatformFileSystem file_system;
    const FormCalculation form = calculate_for_form(file_system, "2", "2.5");
    EXPECT_TRUE(form.mix_known);
    EXPECT_FALSE(form.memo_written);
    EXPECT_NE(form.lines.find("Npare= 26.87905\r\n"), std::string::npos);
}

}  // namespace
}  // namespace calc
