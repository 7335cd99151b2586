#include "console_memory.h"
#include "text_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace textio {
namespace {

constexpr ConsoleHandle out = MemoryConsole::output_handle;
constexpr ConsoleHandle in = MemoryConsole::input_handle;

std::vector<CharCell> cells_of(std::string_view text, uint16_t attr) {
    std::vector<CharCell> cells;
    for (const char c : text)
        cells.push_back({static_cast<uint8_t>(c), attr});
    return cells;
}

// A 10 x 6 buffer whose rows read "0123456789", "abcdefghij", ... so that
// moves are easy to see.
MemoryConsole lettered_console() {
    return MemoryConsole(Coord{10, 6}, SmallRect{0, 0, 9, 5});
}

void letter_rows(MemoryConsole& c) {
    const char* rows[] = {"0123456789", "abcdefghij", "klmnopqrst",
                          "uvwxyzABCD", "EFGHIJKLMN", "OPQRSTUVWX"};
    for (int16_t y = 0; y < 6; ++y)
        c.put_text({0, y}, rows[y]);
}

TEST(MemoryConsoleGeometry, ReportsBufferWindowCursorAndAttribute) {
    MemoryConsole c(Coord{80, 300}, SmallRect{0, 100, 79, 124});
    c.set_attribute(0x1F);
    ASSERT_TRUE(c.set_cursor_position(out, {5, 110}));
    ScreenBufferInfo info;
    ASSERT_TRUE(c.get_screen_buffer_info(out, info));
    EXPECT_EQ(info.size, (Coord{80, 300}));
    EXPECT_EQ(info.window, (SmallRect{0, 100, 79, 124}));
    EXPECT_EQ(info.cursor, (Coord{5, 110}));
    EXPECT_EQ(info.attr, 0x1F);
    EXPECT_EQ(c.visible_rows().size(), 25u);
}

TEST(MemoryConsoleGeometry, RejectsAWindowOutsideItsBuffer) {
    EXPECT_THROW(MemoryConsole(Coord{80, 25}, SmallRect{0, 0, 80, 24}), std::invalid_argument);
    EXPECT_THROW(MemoryConsole(Coord{80, 25}, SmallRect{0, 1, 79, 25}), std::invalid_argument);
    EXPECT_THROW(MemoryConsole(Coord{80, 25}, SmallRect{5, 0, 4, 24}), std::invalid_argument);
    MemoryConsole c;
    EXPECT_THROW(c.resize(40, 10, SmallRect{0, 0, 79, 24}), std::invalid_argument);
    EXPECT_EQ(c.buffer_size(), (Coord{80, 25}));
}

TEST(MemoryConsoleGeometry, RedirectedOutputHasNoScreenAndCapturesBytes) {
    MemoryConsole c;
    c.set_output_is_console(false);
    ScreenBufferInfo info;
    uint32_t mode = 0;
    uint32_t written = 7;
    const CharCell cell{'x', 7};
    EXPECT_FALSE(c.get_screen_buffer_info(out, info));
    EXPECT_FALSE(c.get_console_mode(out, mode));
    EXPECT_FALSE(c.write_output_row(out, &cell, 1, {0, 0}));
    EXPECT_FALSE(c.fill_character(out, ' ', 10, {0, 0}, written));
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(c.set_cursor_position(out, {0, 0}));
    ASSERT_TRUE(c.write_file(out, "a\r\nb", 4, written));
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(c.redirected_output(), "a\r\nb");
    EXPECT_EQ(c.screen_text(), "");
}

TEST(MemoryConsoleGeometry, RedirectedInputIsNoConsole) {
    MemoryConsole c;
    c.set_input_is_console(false);
    c.type_text("a");
    uint32_t mode = 0;
    InputRecord r;
    uint32_t count = 9;
    EXPECT_FALSE(c.get_console_mode(in, mode));
    EXPECT_FALSE(c.set_console_mode(in, enable_processed_input));
    EXPECT_FALSE(c.peek_input(in, &r, 1, count));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(c.get_console_mode(out, mode));
}

TEST(MemoryConsoleGeometry, InputModeChangesAsTheConsoleAllows) {
    MemoryConsole c;
    c.set_input_mode(0);
    uint32_t mode = 99;
    ASSERT_TRUE(c.get_console_mode(in, mode));
    EXPECT_EQ(mode, 0u);
    EXPECT_TRUE(c.set_console_mode(in, enable_processed_input | enable_line_input));
    EXPECT_EQ(c.input_mode(), enable_processed_input | enable_line_input);
    EXPECT_FALSE(c.set_console_mode(in, enable_echo_input));  // echo needs line input
    EXPECT_FALSE(c.set_console_mode(in, 0x10000));
    EXPECT_EQ(c.input_mode(), enable_processed_input | enable_line_input);
}

TEST(MemoryConsoleCells, RowWriteIsClippedAtTheRightEdgeAndLeavesTheCursor) {
    MemoryConsole c = lettered_console();
    letter_rows(c);
    const std::vector<CharCell> cells = cells_of("XYZW", 0x2E);
    ASSERT_TRUE(c.write_output_row(out, cells.data(), 4, {8, 1}));
    EXPECT_EQ(c.buffer_row(1), "abcdefghXY");
    EXPECT_EQ(c.buffer_row(2), "klmnopqrst");
    EXPECT_EQ(c.attribute_at(9, 1), 0x2E);
    EXPECT_EQ(c.attribute_at(7, 1), 7);
    EXPECT_EQ(c.cursor(), (Coord{0, 0}));
}

TEST(MemoryConsoleCells, RowWriteStartingOutsideFails) {
    MemoryConsole c = lettered_console();
    const std::vector<CharCell> cells = cells_of("XY", 7);
    const Coord outside[] = {{-1, 0}, {10, 0}, {0, 6}, {0, -1}};
    for (const Coord at : outside) {
        EXPECT_FALSE(c.write_output_row(out, cells.data(), 2, at)) << at.x << "," << at.y;
    }
    EXPECT_FALSE(c.write_output_row(out, cells.data(), 0, {0, 0}));
    EXPECT_FALSE(c.write_output_row(in, cells.data(), 2, {0, 0}));
    EXPECT_EQ(c.screen_text(), "");
}

TEST(MemoryConsoleCells, FillsRunRowAfterRowAndStopAtTheBufferEnd) {
    MemoryConsole c = lettered_console();
    letter_rows(c);
    uint32_t written = 0;
    ASSERT_TRUE(c.fill_character(out, '*', 12, {5, 1}, written));
    EXPECT_EQ(written, 12u);
    EXPECT_EQ(c.buffer_row(1), "abcde*****");
    EXPECT_EQ(c.buffer_row(2), "*******rst");
    ASSERT_TRUE(c.fill_attribute(out, 0x40, 1000, {8, 5}, written));
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(c.attribute_at(7, 5), 7);
    EXPECT_EQ(c.attribute_at(8, 5), 0x40);
    EXPECT_EQ(c.attribute_at(9, 5), 0x40);
    EXPECT_EQ(c.buffer_row(5), "OPQRSTUVWX");  // characters untouched by an attribute fill
    ASSERT_TRUE(c.fill_character(out, '-', 0, {0, 0}, written));
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(c.fill_character(out, '-', 1, {10, 0}, written));
    EXPECT_FALSE(c.fill_attribute(out, 7, 1, {0, 6}, written));
    EXPECT_EQ(written, 0u);
}

struct ScrollCase {
    const char* name;
    SmallRect source;
    Coord dest;
    std::vector<std::string> rows;  // the buffer afterwards; '.' is the fill
};

TEST(MemoryConsoleCells, ScrollMovesTheBlockAndFillsWhatItUncovers) {
    const ScrollCase cases[] = {
        {"whole buffer up two rows",
         {0, 2, 9, 5},
         {0, 0},
         {"klmnopqrst", "uvwxyzABCD", "EFGHIJKLMN", "OPQRSTUVWX", "..........", ".........."}},
        {"overlapping move down and right",
         {0, 0, 3, 1},
         {2, 1},
         {"....456789", "..0123ghij", "klabcdqrst", "uvwxyzABCD", "EFGHIJKLMN", "OPQRSTUVWX"}},
        {"overlapping move up and left",
         {2, 1, 5, 2},
         {1, 0},
         {"0cdef56789", "amnop.ghij", "kl....qrst", "uvwxyzABCD", "EFGHIJKLMN", "OPQRSTUVWX"}},
        {"destination partly below the buffer",
         {0, 0, 9, 1},
         {0, 5},
         {"..........", "..........", "klmnopqrst", "uvwxyzABCD", "EFGHIJKLMN", "0123456789"}},
        {"source partly outside keeps its offset",
         {-2, 4, 3, 7},
         {0, 0},
         {"01EFGH6789", "abOPQRghij", "klmnopqrst", "uvwxyzABCD", "....IJKLMN", "....STUVWX"}},
        {"destination wholly outside only fills",
         {0, 0, 1, 0},
         {20, 20},
         {"..23456789", "abcdefghij", "klmnopqrst", "uvwxyzABCD", "EFGHIJKLMN", "OPQRSTUVWX"}},
        {"sub-area up one row leaves other columns",
         {2, 1, 4, 3},
         {2, 0},
         {"01cde56789", "abmnofghij", "klwxypqrst", "uv...zABCD", "EFGHIJKLMN", "OPQRSTUVWX"}},
    };
    for (const ScrollCase& sc : cases) {
        MemoryConsole c = lettered_console();
        letter_rows(c);
        ASSERT_TRUE(c.scroll_buffer(out, sc.source, sc.dest, CharCell{'.', 0x17})) << sc.name;
        for (int16_t y = 0; y < 6; ++y) {
            EXPECT_EQ(c.buffer_row(y), sc.rows[static_cast<std::size_t>(y)])
                << sc.name << ", row " << y;
        }
    }
}

TEST(MemoryConsoleCells, ScrollFillTakesTheFillAttribute) {
    MemoryConsole c = lettered_console();
    letter_rows(c);
    c.set_attribute(0x1F);
    ASSERT_TRUE(c.scroll_buffer(out, {0, 1, 9, 5}, {0, 0}, CharCell{' ', 0x1F}));
    EXPECT_EQ(c.attribute_at(0, 5), 0x1F);
    EXPECT_EQ(c.attribute_at(0, 4), 7);
    EXPECT_EQ(c.buffer_row(5), "          ");
}

TEST(MemoryConsoleCells, ScrollOfNoCellsFails) {
    MemoryConsole c = lettered_console();
    const SmallRect sources[] = {{3, 0, 2, 5}, {0, 4, 9, 3}, {10, 0, 12, 5}, {0, -5, 9, -1}};
    for (const SmallRect s : sources)
        EXPECT_FALSE(c.scroll_buffer(out, s, {0, 0}, CharCell{}));
}

TEST(MemoryConsoleCursor, PlacementOutsideTheBufferFails) {
    MemoryConsole c = lettered_console();
    ASSERT_TRUE(c.set_cursor_position(out, {9, 5}));
    const Coord outside[] = {{10, 0}, {0, 6}, {-1, 0}, {0, -1}};
    for (const Coord at : outside)
        EXPECT_FALSE(c.set_cursor_position(out, at));
    EXPECT_EQ(c.cursor(), (Coord{9, 5}));
}

TEST(MemoryConsoleCursor, WindowMovesJustEnoughToShowTheCursor) {
    MemoryConsole c(Coord{80, 100}, SmallRect{0, 10, 79, 34});
    ASSERT_TRUE(c.set_cursor_position(out, {0, 20}));
    EXPECT_EQ(c.window(), (SmallRect{0, 10, 79, 34}));
    ASSERT_TRUE(c.set_cursor_position(out, {0, 40}));
    EXPECT_EQ(c.window(), (SmallRect{0, 16, 79, 40}));
    ASSERT_TRUE(c.set_cursor_position(out, {3, 2}));
    EXPECT_EQ(c.window(), (SmallRect{0, 2, 79, 26}));
}

TEST(MemoryConsoleCursor, InfoKeepsSizeAndRefusesSizesOutsideOneToHundred) {
    MemoryConsole c;
    CursorInfo info;
    ASSERT_TRUE(c.get_cursor_info(out, info));
    EXPECT_TRUE(info.visible);
    info.visible = false;
    info.size = 100;
    ASSERT_TRUE(c.set_cursor_info(out, info));
    EXPECT_FALSE(c.cursor_visible());
    EXPECT_FALSE(c.set_cursor_info(out, CursorInfo{0, true}));
    EXPECT_FALSE(c.set_cursor_info(out, CursorInfo{101, true}));
    EXPECT_FALSE(c.cursor_visible());
    EXPECT_EQ(c.cursor_size(), 100u);
}

TEST(MemoryConsoleWindow, MovesInsideTheBufferOnly) {
    MemoryConsole c(Coord{80, 50}, SmallRect{0, 0, 79, 24});
    struct WindowCase {
        SmallRect window;
        bool accepted;
    };
    const WindowCase cases[] = {
        {{0, 25, 79, 49}, true},  {{0, 10, 39, 19}, true}, {{40, 0, 79, 49}, true},
        {{0, 26, 79, 50}, false}, {{0, 0, 80, 24}, false}, {{-1, 0, 78, 24}, false},
        {{0, -1, 79, 23}, false}, {{10, 0, 9, 24}, false}, {{0, 0, 79, 50}, false},
    };
    for (const WindowCase& wc : cases) {
        const SmallRect before = c.window();
        const bool ok = c.set_window_info(out, wc.window);
        EXPECT_EQ(ok, wc.accepted) << wc.window.left << "," << wc.window.top << ","
                                   << wc.window.right << "," << wc.window.bottom;
        EXPECT_EQ(c.window(), ok ? wc.window : before);
    }
}

TEST(MemoryConsoleWindow, VisibleRowsFollowTheWindow) {
    MemoryConsole c(Coord{20, 10}, SmallRect{0, 0, 19, 2});
    c.put_text({0, 3}, "row three");
    c.put_text({0, 4}, "row four  x");
    ASSERT_TRUE(c.set_window_info(out, {0, 3, 19, 5}));
    EXPECT_EQ(c.screen_text(), "row three\nrow four  x\n");
    const std::vector<std::string> rows = c.visible_rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], "row four  x         ");
    ASSERT_TRUE(c.set_window_info(out, {4, 3, 8, 4}));
    EXPECT_EQ(c.screen_text(), "three\nfour\n");
}

TEST(MemoryConsoleResize, KeepsCellsTopLeftAndBlanksNewOnes) {
    MemoryConsole c = lettered_console();
    letter_rows(c);
    ASSERT_TRUE(c.set_cursor_position(out, {9, 5}));
    c.set_attribute(0x1E);
    c.resize(6, 4, SmallRect{0, 0, 5, 3});
    EXPECT_EQ(c.screen_text(), "012345\nabcdef\nklmnop\nuvwxyz\n");
    EXPECT_EQ(c.cursor(), (Coord{5, 3}));
    c.resize(8, 5, SmallRect{0, 1, 7, 4});
    EXPECT_EQ(c.buffer_row(0), "012345  ");
    EXPECT_EQ(c.buffer_row(4), "        ");
    EXPECT_EQ(c.attribute_at(7, 0), 0x1E);
    EXPECT_EQ(c.attribute_at(0, 0), 7);
    EXPECT_EQ(c.window(), (SmallRect{0, 1, 7, 4}));
}

TEST(MemoryConsoleResize, TellsAWindowInputConsoleOfTheNewSize) {
    MemoryConsole c;
    c.resize(100, 30, SmallRect{0, 0, 99, 29});
    EXPECT_EQ(c.pending_input(), 0u);
    c.set_input_mode(MemoryConsole::default_input_mode | MemoryConsole::enable_window_input);
    c.resize(90, 30, SmallRect{0, 0, 89, 29});
    InputRecord r;
    uint32_t count = 0;
    ASSERT_TRUE(c.read_input(in, &r, 1, count));
    EXPECT_EQ(r.event_type, window_buffer_size_event);
}

TEST(MemoryConsoleWriteFile, ConsoleOutputWrapsAndScrollsTheBuffer) {
    MemoryConsole c(Coord{5, 3}, SmallRect{0, 0, 4, 2});
    uint32_t written = 0;
    ASSERT_TRUE(c.write_file(out, "abcdefg\r\nhi\r\nj", 14, written));
    EXPECT_EQ(written, 14u);
    EXPECT_EQ(c.screen_text(), "fg\nhi\nj\n");
    EXPECT_EQ(c.cursor(), (Coord{1, 2}));
    EXPECT_EQ(c.redirected_output(), "");
}

TEST(MemoryConsoleWriteFile, TabReachesTheNextStopAndBackspaceStopsAtTheLeft) {
    MemoryConsole c(Coord{20, 3}, SmallRect{0, 0, 19, 2});
    uint32_t written = 0;
    ASSERT_TRUE(c.write_file(out, "\bab\tc\b\bX", 8, written));
    EXPECT_EQ(c.buffer_row(0), "ab     Xc           ");
    EXPECT_EQ(c.cursor(), (Coord{8, 0}));
}

// The key-down record of the named key itself, after any modifier records.
KeyEventRecord main_key_down(std::string_view name) {
    for (const InputRecord& r : key_records(name)) {
        const uint16_t v = r.key.virtual_key;
        if (r.key.key_down && v != vk_shift && v != vk_control && v != vk_menu) return r.key;
    }
    return {};
}

TEST(MemoryConsoleKeys, NamedKeysGiveTheRecordsOfAUsKeyboard) {
    struct KeyCase {
        const char* name;
        KeyEventRecord down;
    };
    constexpr uint32_t lctrl = left_ctrl_pressed;
    constexpr uint32_t lalt = left_alt_pressed;
    const KeyCase cases[] = {
        {"a", {true, 1, 'A', 30, 'a', 0}},
        {"A", {true, 1, 'A', 30, 'a', 0}},
        {"Shift+a", {true, 1, 'A', 30, 'A', shift_pressed}},
        {"!", {true, 1, '1', 2, '!', shift_pressed}},
        {"/", {true, 1, 0xBF, 53, '/', 0}},
        {"Ctrl+H", {true, 1, 'H', 35, 8, lctrl}},
        {"Ctrl+[", {true, 1, 0xDB, 26, 27, lctrl}},
        {"Ctrl+Shift+6", {true, 1, '6', 7, 30, lctrl | shift_pressed}},
        {"Ctrl+2", {true, 1, '2', 3, 0, lctrl}},
        {"Alt+A", {true, 1, 'A', 30, 'a', lalt}},
        {"Esc", {true, 1, vk_escape, 1, 27, 0}},
        {"Backspace", {true, 1, vk_back, 14, 8, 0}},
        {"Ctrl+Backspace", {true, 1, vk_back, 14, 127, lctrl}},
        {"Tab", {true, 1, vk_tab, 15, 9, 0}},
        {"Shift+Tab", {true, 1, vk_tab, 15, 9, shift_pressed}},
        {"Enter", {true, 1, vk_return, 28, 13, 0}},
        {"Ctrl+Enter", {true, 1, vk_return, 28, 10, lctrl}},
        {"KeypadEnter", {true, 1, vk_return, 28, 13, enhanced_key}},
        {"KeypadSlash", {true, 1, vk_divide, 53, '/', enhanced_key}},
        {"Space", {true, 1, vk_space, 57, ' ', 0}},
        {"Left", {true, 1, vk_left, 75, 0, enhanced_key}},
        {"Ctrl+Left", {true, 1, vk_left, 75, 0, enhanced_key | lctrl}},
        {"Shift+Left", {true, 1, vk_left, 75, 0, enhanced_key | shift_pressed}},
        {"Right", {true, 1, vk_right, 77, 0, enhanced_key}},
        {"Up", {true, 1, vk_up, 72, 0, enhanced_key}},
        {"Down", {true, 1, vk_down, 80, 0, enhanced_key}},
        {"Home", {true, 1, vk_home, 71, 0, enhanced_key}},
        {"End", {true, 1, vk_end, 79, 0, enhanced_key}},
        {"PageUp", {true, 1, vk_prior, 73, 0, enhanced_key}},
        {"PageDown", {true, 1, vk_next, 81, 0, enhanced_key}},
        {"Insert", {true, 1, vk_insert, 82, 0, enhanced_key}},
        {"Delete", {true, 1, vk_delete, 83, 0, enhanced_key}},
        {"Keypad7", {true, 1, vk_home, 71, 0, 0}},
        {"Keypad0", {true, 1, vk_insert, 82, 0, 0}},
        {"KeypadPeriod", {true, 1, vk_delete, 83, 0, 0}},
        {"Numpad7", {true, 1, vk_numpad0 + 7, 71, '7', numlock_on}},
        {"F1", {true, 1, vk_f1, 59, 0, 0}},
        {"F10", {true, 1, vk_f1 + 9, 68, 0, 0}},
        {"F11", {true, 1, vk_f12 - 1, 87, 0, 0}},
        {"F12", {true, 1, vk_f12, 88, 0, 0}},
        {"Alt+F4", {true, 1, vk_f4, 62, 0, lalt}},
    };
    for (const KeyCase& kc : cases)
        EXPECT_EQ(main_key_down(kc.name), kc.down) << kc.name;
}

TEST(MemoryConsoleKeys, ModifiersGoDownBeforeTheKeyAndUpAfterIt) {
    const std::vector<InputRecord> records = key_records("Ctrl+Shift+Left", 3);
    const uint32_t both = left_ctrl_pressed | shift_pressed;
    const std::vector<KeyEventRecord> expected = {
        {true, 1, vk_control, 29, 0, left_ctrl_pressed},
        {true, 1, vk_shift, 42, 0, both},
        {true, 3, vk_left, 75, 0, both | enhanced_key},
        {false, 1, vk_left, 75, 0, both | enhanced_key},
        {false, 1, vk_shift, 42, 0, left_ctrl_pressed},
        {false, 1, vk_control, 29, 0, 0},
    };
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(records[i].event_type, key_event);
        EXPECT_EQ(records[i].key, expected[i]) << i;
    }
}

TEST(MemoryConsoleKeys, TypedTextComesAsKeyPressesWithTheirShift) {
    const std::vector<InputRecord> records = text_records("b:\xE7");
    const std::vector<KeyEventRecord> expected = {
        {true, 1, 'B', 48, 'b', 0},
        {false, 1, 'B', 48, 'b', 0},
        {true, 1, vk_shift, 42, 0, shift_pressed},
        {true, 1, 0xBA, 39, ':', shift_pressed},
        {false, 1, 0xBA, 39, ':', shift_pressed},
        {false, 1, vk_shift, 42, 0, 0},
        {true, 1, 0, 0, 0xE7, 0},  // no key types it on this layout
        {false, 1, 0, 0, 0xE7, 0},
    };
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(records[i].key, expected[i]) << i;
}

TEST(MemoryConsoleKeys, TypedControlCharactersUseTheirKeys) {
    struct TypedCase {
        char byte;
        KeyEventRecord down;
    };
    const TypedCase cases[] = {
        {'\r', {true, 1, vk_return, 28, 13, 0}},
        {'\n', {true, 1, vk_return, 28, 10, left_ctrl_pressed}},
        {'\t', {true, 1, vk_tab, 15, 9, 0}},
        {'\b', {true, 1, vk_back, 14, 8, 0}},
        {'\x1b', {true, 1, vk_escape, 1, 27, 0}},
        {'\x01', {true, 1, 'A', 30, 1, left_ctrl_pressed}},
        {'\x7f', {true, 1, vk_back, 14, 127, left_ctrl_pressed}},
    };
    for (const TypedCase& tc : cases) {
        const std::vector<InputRecord> records = text_records(std::string_view(&tc.byte, 1));
        bool found = false;
        for (const InputRecord& r : records) {
            if (r.key.key_down && r.key.virtual_key == tc.down.virtual_key) {
                EXPECT_EQ(r.key, tc.down) << int(tc.byte);
                found = true;
            }
        }
        EXPECT_TRUE(found) << int(tc.byte);
    }
}

TEST(MemoryConsoleKeys, AltNumpadReleasesAltLastWithTheCharacter) {
    const std::vector<InputRecord> records = alt_numpad_records("231");
    const uint32_t held = left_alt_pressed | numlock_on;
    const std::vector<KeyEventRecord> expected = {
        {true, 1, vk_menu, 56, 0, held},         {true, 1, vk_numpad0 + 2, 80, 0, held},
        {false, 1, vk_numpad0 + 2, 80, 0, held}, {true, 1, vk_numpad0 + 3, 81, 0, held},
        {false, 1, vk_numpad0 + 3, 81, 0, held}, {true, 1, vk_numpad0 + 1, 79, 0, held},
        {false, 1, vk_numpad0 + 1, 79, 0, held}, {false, 1, vk_menu, 56, 231, 0},
    };
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(records[i].key, expected[i]) << i;
    EXPECT_THROW(alt_numpad_records("2a"), std::invalid_argument);
}

TEST(MemoryConsoleKeys, UnknownNamesAreRefused) {
    for (const char* name : {"", "Shift+", "Keypad10", "F13", "Hyper+A", "Ctrl+Foo", "\x80"}) {
        EXPECT_THROW(key_records(name), std::invalid_argument) << name;
    }
}

TEST(MemoryConsoleKeys, MapsKeysAsTheUsLayout) {
    MemoryConsole c;
    struct MapCase {
        uint32_t code;
        uint32_t type;
        uint32_t result;
    };
    const MapCase cases[] = {
        {vk_f4, mapvk_vk_to_vsc, 62},
        {'A', mapvk_vk_to_vsc, 30},
        {vk_shift, mapvk_vk_to_vsc, 42},
        {vk_numpad0 + 7, mapvk_vk_to_vsc, 71},
        {vk_home, mapvk_vk_to_vsc, 71},
        {vk_f12, mapvk_vk_to_vsc, 88},
        {71, mapvk_vsc_to_vk, vk_home},
        {54, mapvk_vsc_to_vk, vk_shift},
        {30, mapvk_vsc_to_vk, 'A'},
        {'A', mapvk_vk_to_char, 'A'},
        {0xBF, mapvk_vk_to_char, '/'},
        {vk_return, mapvk_vk_to_char, 13},
        {vk_numpad0 + 3, mapvk_vk_to_char, '3'},
        {vk_home, mapvk_vk_to_char, 0},
        {vk_f1, mapvk_vk_to_char, 0},
        {0, mapvk_vk_to_char, 0},
        {0xFF, mapvk_vk_to_vsc, 0},
        {'A', 7, 0},
    };
    for (const MapCase& mc : cases) {
        EXPECT_EQ(c.map_virtual_key(mc.code, mc.type), mc.result) << mc.code << " " << mc.type;
    }
    struct ScanCase {
        uint8_t ch;
        int16_t result;
    };
    const ScanCase scans[] = {
        {'a', 'A'},         {'A', 0x100 | 'A'}, {'1', '1'},
        {'!', 0x100 | '1'}, {'\\', 0xDC},       {'|', 0x1DC},
        {'*', 0x100 | '8'}, {'\r', vk_return},  {'\n', 0x200 | vk_return},
        {8, vk_back},       {27, vk_escape},    {1, 0x200 | 'A'},
        {26, 0x200 | 'Z'},  {30, 0x300 | '6'},  {127, 0x200 | vk_back},
        {' ', vk_space},    {231, -1},          {0, -1},
        {128, -1},
    };
    for (const ScanCase& sc : scans)
        EXPECT_EQ(c.vk_key_scan(sc.ch), sc.result) << int(sc.ch);
}

TEST(MemoryConsoleInput, PeekLeavesRecordsAndReadTakesThemInOrder) {
    MemoryConsole c;
    c.type_text("ab");
    InputRecord r[8];
    uint32_t count = 0;
    ASSERT_TRUE(c.peek_input(in, r, 1, count));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(c.pending_input(), 4u);
    ASSERT_TRUE(c.read_input(in, r, 3, count));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(r[0].key.ch, 'a');
    EXPECT_EQ(r[2].key.ch, 'b');
    ASSERT_TRUE(c.peek_input(in, r, 8, count));
    EXPECT_EQ(count, 1u);
    ASSERT_TRUE(c.read_input(in, r, 8, count));
    ASSERT_TRUE(c.peek_input(in, r, 8, count));
    EXPECT_EQ(count, 0u);
}

TEST(MemoryConsoleInput, ReadingAnEmptyQueueRunsTheIdleHookThenFails) {
    MemoryConsole c;
    InputRecord r;
    uint32_t count = 5;
    EXPECT_FALSE(c.read_input(in, &r, 1, count));
    EXPECT_EQ(count, 0u);
    int idle = 0;
    c.set_idle_hook([&] {
        if (++idle == 1) c.press_key("Esc");
    });
    ASSERT_TRUE(c.read_input(in, &r, 1, count));
    EXPECT_EQ(r.key.virtual_key, vk_escape);
    EXPECT_EQ(idle, 1);
}

TEST(MemoryConsoleInput, SleepRecordsAndGivesUpOnInputThatNeverComes) {
    MemoryConsole c;
    c.set_idle_sleep_limit(3);
    c.sleep(25);
    c.sleep(25);
    c.type_text("x");  // input arriving starts the count again
    c.sleep(25);
    InputRecord r[2];
    uint32_t count = 0;
    ASSERT_TRUE(c.read_input(in, r, 2, count));
    c.sleep(25);
    c.sleep(25);
    c.sleep(25);
    EXPECT_THROW(c.sleep(25), InputExhausted);
    EXPECT_EQ(c.sleeps().size(), 7u);
    int idle = 0;
    c.set_idle_hook([&] { ++idle; });
    for (int i = 0; i < 10; ++i)
        c.sleep(25);
    EXPECT_EQ(idle, 10);
}

TEST(MemoryConsoleInput, ProcessedCtrlCBecomesAControlEvent) {
    MemoryConsole c;
    c.press_key("Ctrl+C");
    const std::vector<ControlEventRecord> events = c.control_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (ControlEventRecord{ctrl_c_event, false, true}));
    InputRecord r[8];
    uint32_t count = 0;
    ASSERT_TRUE(c.read_input(in, r, 8, count));
    for (uint32_t i = 0; i < count; ++i)
        EXPECT_FALSE(r[i].key.key_down && r[i].key.ch == 3);

    c.set_input_mode(0);
    c.type_text("\x03");
    EXPECT_EQ(c.control_events().size(), 1u);
    ASSERT_TRUE(c.read_input(in, r, 8, count));
    EXPECT_EQ(r[1].key, (KeyEventRecord{true, 1, 'C', 46, 3, left_ctrl_pressed}));

    c.press_key("Ctrl+Break");  // a signal whatever the mode
    ASSERT_EQ(c.control_events().size(), 2u);
    EXPECT_EQ(c.control_events()[1].event, ctrl_break_event);
}

TEST(MemoryConsoleRecords, BeepsCommandsAndTheHelpCommand) {
    MemoryConsole c;
    c.beep(bell_frequency, bell_duration_ms);
    EXPECT_EQ(c.beeps(), (std::vector<BeepRecord>{{bell_frequency, bell_duration_ms}}));
    EXPECT_EQ(c.help_command("http://host/aj.php"), "cmd /c start http://host/aj.php ");
    EXPECT_EQ(c.run_command("cmd /c start x "), 0);
    EXPECT_EQ(c.commands(), (std::vector<std::string>{"cmd /c start x "}));
}

TEST(MemoryConsoleRecords, ScreenTextCutsTrailingBlanksAndBlankRowsBelow) {
    MemoryConsole c(Coord{10, 5}, SmallRect{0, 0, 9, 4});
    EXPECT_EQ(c.screen_text(), "");
    c.put_text({2, 1}, "ab ");
    c.put_text({0, 3}, " c");
    EXPECT_EQ(c.screen_text(), "\n  ab\n\n c\n");
    EXPECT_THROW(c.cell(10, 0), std::out_of_range);
    EXPECT_THROW(c.buffer_row(5), std::out_of_range);
}

// Handlers for the control event tests; plain functions as the console wants.
std::vector<int> handler_calls;
std::thread::id handler_thread;

bool first_handler(uint32_t) {
    handler_calls.push_back(1);
    return true;
}

bool second_handler(uint32_t event) {
    handler_calls.push_back(2);
    handler_thread = std::this_thread::get_id();
    return event == ctrl_close_event;
}

TEST(MemoryConsoleThreads, HandlersRunLastFirstOnAThreadOfTheirOwn) {
    MemoryConsole c;
    handler_calls.clear();
    ASSERT_TRUE(c.set_ctrl_handler(first_handler, true));
    ASSERT_TRUE(c.set_ctrl_handler(second_handler, true));
    EXPECT_EQ(c.deliver_control_event(ctrl_close_event),
              (ControlEventRecord{ctrl_close_event, true, true}));
    EXPECT_EQ(handler_calls, (std::vector<int>{2}));
    EXPECT_NE(handler_thread, std::this_thread::get_id());
    EXPECT_EQ(c.deliver_control_event(ctrl_c_event),
              (ControlEventRecord{ctrl_c_event, true, false}));
    EXPECT_EQ(handler_calls, (std::vector<int>{2, 2, 1}));

    ASSERT_TRUE(c.set_ctrl_handler(first_handler, false));
    EXPECT_FALSE(c.set_ctrl_handler(first_handler, false));
    EXPECT_EQ(c.ctrl_handler_count(), 1);
    EXPECT_EQ(c.deliver_control_event(ctrl_break_event),
              (ControlEventRecord{ctrl_break_event, false, true}));
    ASSERT_TRUE(c.set_ctrl_handler(nullptr, true));  // ignore Ctrl+C
    EXPECT_EQ(c.deliver_control_event(ctrl_c_event),
              (ControlEventRecord{ctrl_c_event, false, false}));
    EXPECT_EQ(c.control_events().size(), 4u);
}

}  // namespace
}  // namespace textio
