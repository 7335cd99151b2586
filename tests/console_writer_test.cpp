#include "console_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "console_session.h"

namespace textio {
namespace {

using testing_support::ConsoleSession;
using testing_support::padded;

TEST(ConsoleWriter, WrapsAtTheRightEdge) {
    ConsoleSession c;
    c.write(std::string(82, 'x') + "\r\n");
    EXPECT_EQ(c.row(0), std::string(80, 'x'));
    EXPECT_EQ(c.row(1), padded("xx"));
    EXPECT_EQ(c.cursor(), (Coord{0, 2}));
}

TEST(ConsoleWriter, AFullRowThenALineEndLeavesAnEmptyRow) {
    ConsoleSession c;
    c.write(std::string(80, 'y') + "\r\nz");
    EXPECT_EQ(c.row(1), padded(""));
    EXPECT_EQ(c.row(2), padded("z"));
}

TEST(ConsoleWriter, FillingTheLastCellHoldsTheScrollUntilTheNextWrite) {
    ConsoleSession c;
    c.write(std::string(24, '\n') + std::string(79, 'a') + "b");
    EXPECT_EQ(c.row(24), std::string(79, 'a') + "b");
    EXPECT_EQ(c.cursor(), (Coord{79, 24}));
    EXPECT_TRUE(c.s.writer.pending_scroll);
    EXPECT_EQ(c.console.calls().scroll_buffer, 0);

    c.write("c");
    EXPECT_EQ(c.row(23), std::string(79, 'a') + "b");
    EXPECT_EQ(c.row(24), padded("c"));
    EXPECT_EQ(c.cursor(), (Coord{1, 24}));
    EXPECT_FALSE(c.s.writer.pending_scroll);
}

TEST(ConsoleWriter, SettleCarriesOutThePendingScrollAlone) {
    ConsoleSession c;
    c.write(std::string(24, '\n') + std::string(80, 'a'));
    set_up_console(c.s);
    console_write(writer_target(c.s), nullptr, 0, true);
    EXPECT_EQ(c.row(23), std::string(80, 'a'));
    EXPECT_EQ(c.row(24), padded(""));
    EXPECT_EQ(c.cursor(), (Coord{0, 24}));
    // Without a pending scroll, settling moves nothing.
    set_up_console(c.s);
    console_write(writer_target(c.s), nullptr, 0, true);
    EXPECT_EQ(c.row(23), std::string(80, 'a'));
    EXPECT_EQ(c.cursor(), (Coord{0, 24}));
}

TEST(ConsoleWriter, ALineEndOnTheLastRowScrollsAtOnce) {
    ConsoleSession c;
    c.write("top\r\n" + std::string(23, '\n') + "last\r\n");
    EXPECT_EQ(c.row(0), padded(""));  // "top" scrolled off
    EXPECT_EQ(c.row(23), padded("last"));
    EXPECT_EQ(c.row(24), padded(""));
    EXPECT_EQ(c.cursor(), (Coord{0, 24}));
}

TEST(ConsoleWriter, WindowFollowsTheOutputDownATallerBuffer) {
    ConsoleSession c({80, 30}, {0, 0, 79, 9});
    for (int k = 0; k < 12; ++k)
        c.write("line " + std::to_string(k) + "\r\n");
    EXPECT_EQ(c.console.window(), (SmallRect{0, 3, 79, 12}));
    EXPECT_EQ(c.cursor(), (Coord{0, 12}));
    EXPECT_EQ(c.row(0), padded("line 0"));  // nothing lost yet
    for (int k = 12; k < 40; ++k)
        c.write("line " + std::to_string(k) + "\r\n");
    // The buffer's last row reached: its content moves up, the top rows are lost.
    EXPECT_EQ(c.console.window(), (SmallRect{0, 20, 79, 29}));
    EXPECT_EQ(c.row(0), padded("line 11"));
    EXPECT_EQ(c.row(28), padded("line 39"));
    EXPECT_EQ(c.cursor(), (Coord{0, 29}));
}

TEST(ConsoleWriter, AfterAResizeOnlyTheTextViewScrolls) {
    ConsoleSession c({80, 30}, {0, 0, 79, 9});
    c.write("first");
    c.console.resize(80, 30,
                     {0, 0, 79, 19});  // the window grew: rows 10 to 19 are outside the view
    c.write("-");                      // the writer reads the new screen area at the end of a write
    c.console.put_text({0, 15}, "outside");
    c.write(std::string(10, '\n') + "x");
    EXPECT_EQ(c.row(0), padded(""));
    EXPECT_EQ(c.row(9), padded("x"));
    EXPECT_EQ(c.row(15), padded("outside"));
    EXPECT_EQ(c.console.window(), (SmallRect{0, 0, 79, 19}));
}

TEST(ConsoleWriter, ABufferShrunkBelowTheTextViewStillScrolls) {
    // A terminal made shorter: its buffer is its window, now 20 rows.
    ConsoleSession c({60, 25}, {0, 0, 59, 24});
    c.write("start\r\n");
    c.console.resize(60, 20, {0, 0, 59, 19});
    c.write("-");
    c.write(std::string(30, '\n') + "after");
    EXPECT_EQ(c.row(19), padded("after", 60));
    EXPECT_EQ(c.cursor(), (Coord{5, 19}));
}

TEST(ConsoleWriter, AFailingSnapshotWritesAtTheTextViewsTopLeft) {
    ConsoleSession c({80, 100}, {0, 30, 79, 54});
    c.write("");
    c.console.fail_screen_buffer_info(1);
    c.write("abc");
    EXPECT_EQ(c.row(30), padded("abc"));
    EXPECT_EQ(c.cursor(), (Coord{3, 30}));
    EXPECT_EQ(c.console.window(), (SmallRect{0, 30, 79, 54}));
}

TEST(ConsoleWriter, TabsBackspacesAndBell) {
    ConsoleSession c;
    c.write("\tA");
    EXPECT_EQ(c.row(0), padded("        A"));
    c.write("\r\n" + std::string(78, '.') + "\tB");
    EXPECT_EQ(c.row(1), std::string(78, '.') + "  ");
    EXPECT_EQ(c.row(2), padded("B"));
    c.write("\r\n\bq");
    EXPECT_EQ(c.row(3), padded("q"));
    c.write("rs\b\bt");
    EXPECT_EQ(c.row(3), padded("qts"));  // moves back without erasing
    c.write("\a");
    EXPECT_EQ(c.console.beeps().size(), 1u);
    EXPECT_EQ(c.console.beeps()[0].frequency, 1000u);
    EXPECT_EQ(c.cursor(), (Coord{2, 3}));
}

TEST(ConsoleWriter, EveryOtherByteIsACell) {
    ConsoleSession c;
    c.write(std::string("\0\x0b\x0c\x80\xff", 5));
    EXPECT_EQ(c.row(0).substr(0, 5), std::string("\0\x0b\x0c\x80\xff", 5));
}

TEST(ConsoleWriter, OneCellBlockCallPerRowSegment) {
    ConsoleSession c;
    c.write(std::string(200, 'r'));
    EXPECT_EQ(c.console.calls().write_output_row, 3);
    const int before = c.console.calls().write_output_row;
    c.write(std::string(3000, 's'));  // more than the 1024-byte run buffer
    EXPECT_LE(c.console.calls().write_output_row - before, 3000 / 80 + 4);
    EXPECT_EQ(c.row(24).substr(0, 20), std::string(20, 's'));
}

TEST(ConsoleWriter, TextTakesTheCurrentAttribute) {
    ConsoleSession c;
    c.console.set_attribute(0x1F);
    c.write("w");
    EXPECT_EQ(c.console.attribute_at(0, 0), 0x1F);
}

TEST(ClearScreen, BlanksOnlyTheVisibleRowsInTheCurrentAttribute) {
    ConsoleSession c({100, 60}, {0, 20, 79, 44});
    for (int16_t y = 0; y < 60; ++y)
        c.console.put_text({0, y}, std::string(100, 'o'));
    c.console.set_attribute(0x17);  // white on blue
    clear_screen(c.s);
    EXPECT_EQ(c.row(19), std::string(100, 'o'));
    EXPECT_EQ(c.row(20), std::string(100, ' '));
    EXPECT_EQ(c.row(44), std::string(100, ' '));
    EXPECT_EQ(c.row(45), std::string(100, 'o'));
    EXPECT_EQ(c.console.attribute_at(99, 30), 0x17);
    EXPECT_EQ(c.cursor(), (Coord{0, 20}));
    EXPECT_EQ(c.s.console.column.column, 0u);
}

TEST(ClearScreen, WritesNothingWhenOutputIsRedirected) {
    ConsoleSession c;
    c.console.set_output_is_console(false);
    c.console.put_text({0, 0}, "kept");
    clear_screen(c.s);
    EXPECT_EQ(c.row(0), padded("kept"));
    EXPECT_EQ(c.console.redirected_output(), "");
    c.write("plain\r\n");
    EXPECT_EQ(c.console.redirected_output(), "plain\r\n");
}

}  // namespace
}  // namespace textio
