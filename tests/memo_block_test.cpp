#include "memo_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_files.h"
#include "test_files.h"

namespace calc {
namespace {

using testing_support::expected;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

TEST(MemoBlock, EveryProperBeginningOfABlockIsTorn) {
    const std::string block = expected("worked.memo");
    EXPECT_EQ(match_memo_block(block), BlockMatch::whole);
    EXPECT_EQ(match_memo_block(expected("comma_volume.memo")), BlockMatch::whole);
    for (std::size_t n = 1; n < block.size(); ++n) {
        ASSERT_EQ(match_memo_block(std::string_view(block).substr(0, n)), BlockMatch::torn) << n;
    }
    EXPECT_EQ(match_memo_block(block + " "), BlockMatch::foreign);
    EXPECT_EQ(match_memo_block(" Programa QLX103"), BlockMatch::foreign);
    EXPECT_EQ(match_memo_block("notes of my own"), BlockMatch::foreign);
}

TEST(MemoBlock, NegativeAndInfiniteNumbersStillMatch) {
    std::string block = expected("worked.memo");
    const std::string volume = "Vc(m^3)= 2.5\r\n";
    block.replace(block.find(volume), volume.size(), "Vc(m^3)=-inf\r\n");
    EXPECT_EQ(match_memo_block(block), BlockMatch::whole);
}

// A file of earlier bytes padded with a line of notes, so that it ends on a
// page boundary once `tail` follows.
std::string on_page(const std::string& earlier, const std::string& tail) {
    const int64_t unit = torn_write_unit;
    const int64_t used = static_cast<int64_t>(earlier.size() + tail.size()) + 2;
    const auto pad = static_cast<std::size_t>((unit - used % unit) % unit);
    return earlier + std::string(pad, 'n') + "\r\n" + tail;
}

// `earlier` and as much of `block` as ends the file on a page boundary.
std::string after_to_page(const std::string& earlier, const std::string& block) {
    const std::size_t unit = static_cast<std::size_t>(torn_write_unit);
    return earlier + block.substr(0, (unit - earlier.size() % unit) % unit);
}

// How many bytes the repair cuts off the end of `file`.
std::size_t torn_bytes_of(const std::string& file) {
    const std::size_t window = memo_tail_repair().window;
    const std::string_view tail =
        std::string_view(file).substr(file.size() > window ? file.size() - window : 0);
    return torn_tail_bytes(tail, static_cast<int64_t>(file.size()));
}

TEST(MemoBlock, OnlyATailThatIsProvablyTornIsCut) {
    const std::string block = expected("worked.memo");
    const std::string other = expected("comma_volume.memo");
    const std::string first_line = block.substr(0, block.find("\r\n") + 2);
    struct Case {
        std::string what;
        std::string file;
        std::size_t cut;
    };
    std::vector<Case> cases = {
        // Kept: a block that a run finished, and whatever a person wrote.
        {"a whole block", block, 0},
        {"an editor dropped the last line end", block + block.substr(0, block.size() - 2), 0},
        {"a block cut by 1", block + block.substr(0, block.size() - 1), 0},
        {"a block cut by 10", block + block.substr(0, block.size() - 10), 0},
        {"a block cut by 100", block + block.substr(0, block.size() - 100), 0},
        {"a blank after a block", block + " ", 0},
        {"\" P\" after a block", block + " P", 0},
        {"notes copying the banner", block + first_line + first_line, 0},
        {"a block and stray bytes", block + "xyz", 0},
        {"a partial first line", other + first_line.substr(0, 9), 0},
        {"an empty file", "", 0},
        {"whole blocks ending on a page", on_page(block, block), 0},
        {"a torn block after notes without a line end on a page",
         after_to_page(block + "notes", block), 0},
        {"foreign bytes after a line end on a page", on_page(block, "hello\r\n"), 0},
        // Cut: a beginning of a block after a line end, ending on a page.
        {"torn in its first line", on_page(block, block.substr(0, 5)), 5},
        {"torn in the banner", on_page(block, block.substr(0, 400)), 400},
        {"torn in a number text", on_page(other, block.substr(0, block.find("= 2") + 2)),
         block.find("= 2") + 2},
        {"torn one byte short", on_page(block, block.substr(0, block.size() - 1)),
         block.size() - 1},
    };
    // The tails that killed runs leave: blocks written one after another, the
    // file cut at each page boundary that falls inside a block.
    std::string run = block;
    while (run.size() < 5 * 4096)
        run += run.size() % 3 == 0 ? other : block;
    for (std::size_t end = 4096; end < run.size(); end += 4096) {
        std::size_t start = 0;
        std::size_t at = 0;
        while (at < end) {
            start = at;
            at += run.compare(at, other.size(), other) == 0 ? other.size() : block.size();
        }
        const std::size_t cut = at == end ? 0 : end - start;
        cases.push_back({"killed at " + std::to_string(end), run.substr(0, end), cut});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(torn_bytes_of(c.file), c.cut) << c.what;
    }
}

TEST(MemoBlock, TheFirstBlockOfARunRepairsTheFileAndLaterOnesDoNot) {
    const std::string block = expected("worked.memo");
    TempDir dir;
    const std::string memo = dir.file("memo.txt");
    const std::string torn = on_page(block, block.substr(0, 700));
    write_file(memo, torn);
    textio::PlatformFileSystem file_system;
    textio::TextStatus last = textio::status_ok;
    textio::FileChannels channels(file_system, last);
    ASSERT_EQ(channels.open_append_whole(memo, 1, &memo_tail_repair()), textio::status_ok);
    channels.channel_write(1, block.data(), block.size());
    EXPECT_EQ(channels.close_channel_whole(1), textio::status_ok);
    EXPECT_EQ(read_file(memo), torn.substr(0, torn.size() - 700) + block);
    // Without the repair a file's end is kept as it is.
    write_file(memo, torn);
    ASSERT_EQ(channels.open_append_whole(memo, 1, nullptr), textio::status_ok);
    EXPECT_EQ(channels.close_channel_whole(1), textio::status_ok);
    EXPECT_EQ(read_file(memo), torn);
}

}  // namespace
}  // namespace calc
