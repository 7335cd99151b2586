#include "text_output.h"

#include <gtest/gtest.h>

#include "console_memory.h"
#include "failing_file_system.h"
#include "test_files.h"

namespace textio {
namespace {

using testing_support::read_file;
using testing_support::TempDir;

// Text services whose standard output is redirected into the memory console.
struct Redirected {
    Redirected() {
        console.set_output_is_console(false);
        console.set_input_is_console(false);
    }
    MemoryConsole console;
    StringByteStream input{""};
    PlatformFileSystem file_system;
    ManualExitSteps exit_steps;
    TextServices s{console, input, file_system, exit_steps};
};

TEST(TextOutput, RedirectedBytesPassUnchanged) {
    Redirected r;
    print_text(r.s, 0, "", 0);
    EXPECT_EQ(r.console.redirected_output(), "");
    print_text(r.s, 0, "", flag_line_end);
    print_text(r.s, 0, "a\tb\x07\x08\r\n\xff", 0);
    print_number(r.s, 0, 2.0f, flag_line_end);
    print_number(r.s, 0, -3.25f, flag_line_end_too);
    print_line_end(r.s, 0, 0);
    EXPECT_EQ(r.console.redirected_output(), "\r\na\tb\x07\x08\r\n\xff 2\r\n-3.25\r\n");
    EXPECT_EQ(r.console.calls().write_output_row, 0);
}

TEST(TextOutput, ChannelsThatAreNotOpenWriteNothing) {
    Redirected r;
    for (TextChannel channel : {1, 255, 256, -2}) {
        EXPECT_EQ(print_text(r.s, channel, "x", flag_line_end), status_bad_call) << channel;
        EXPECT_EQ(r.s.last_status, status_bad_call);
        EXPECT_EQ(print_number(r.s, channel, 1.0f, flag_line_end), status_bad_call);
        EXPECT_EQ(print_line_end(r.s, channel, flag_zone), status_bad_call);
        // With nothing to write at all, the channel is still refused.
        EXPECT_EQ(print_text(r.s, channel, "", 0), status_bad_call) << channel;
        EXPECT_EQ(print_line_end(r.s, channel, 0), status_bad_call) << channel;
        EXPECT_EQ(r.s.last_status, status_bad_call);
    }
    EXPECT_EQ(r.console.redirected_output(), "");
    EXPECT_EQ(print_text(r.s, 0, "ok", 0), status_ok);
}

TEST(TextOutput, ColumnCountsBytesSinceTheLastLineBreak) {
    Redirected r;
    print_text(r.s, 0, "abc", 0);
    EXPECT_EQ(r.s.console.column.column, 3u);
    print_text(r.s, 0, "x\ny\tz", 0);
    EXPECT_EQ(r.s.console.column.column, 3u);
    print_text(r.s, 0, std::string(100, 'q'), 0);
    EXPECT_EQ(r.s.console.column.column, 23u);  // reduced modulo the 80-column width
    print_text(r.s, 0, "\r", 0);
    EXPECT_EQ(r.s.console.column.column, 0u);
}

TEST(TextOutput, ZonePaddingReachesTheNextFourteenColumnZone) {
    struct Case {
        int column;
        const char* pad;
    };
    const Case cases[] = {
        {0, "              "}, {1, "             "}, {13, " "}, {14, "              "}, {55, " "},
        {56, "\r\n"},          {70, "\r\n"}};
    for (const Case& c : cases) {
        Redirected r;
        print_text(r.s, 0, std::string(static_cast<std::size_t>(c.column), '.'), flag_zone);
        EXPECT_EQ(r.console.redirected_output().substr(static_cast<std::size_t>(c.column)), c.pad)
            << c.column;
    }
}

TEST(TextOutput, FileChannelHasNoLastZoneAndGetsExactBytes) {
    Redirected r;
    TempDir dir;
    const std::string memo = dir.file("memo.txt");
    ASSERT_EQ(r.s.files.open_append(memo, 1), status_ok);
    print_number(r.s, 1, 2.0f, flag_line_end);
    print_text(r.s, 1, std::string(70, '.'), flag_zone);
    EXPECT_EQ(r.s.files.open_channel(1)->column.column, 84u);
    r.s.files.close_channel(1);
    EXPECT_EQ(read_file(memo), " 2\r\n" + std::string(70, '.') + std::string(14, ' '));
}

TEST(TextOutput, AShortWriteStaysReportedAfterTheLineEnd) {
    TempDir dir;
    testing_support::FaultPlan plan;
    plan.fail_write = 1;
    testing_support::FailingFileSystem file_system(plan);
    MemoryConsole console;
    StringByteStream input{""};
    ManualExitSteps exit_steps;
    TextServices s{console, input, file_system, exit_steps};
    ASSERT_EQ(s.files.open_append(dir.file("memo.txt"), 1), status_ok);
    EXPECT_EQ(print_text(s, 1, "label", flag_line_end), status_io_failed);
    EXPECT_EQ(s.last_status, status_io_failed);
    EXPECT_EQ(print_number(s, 1, 2.0f, flag_line_end), status_ok);
    s.files.close_channel(1);
}

}  // namespace
}  // namespace textio
