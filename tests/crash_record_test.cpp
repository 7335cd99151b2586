#include "crash_record.h"

#include <gtest/gtest.h>

#include <string>

namespace textio {
namespace {

// A block of lines, longer than a page, as the crash record's digests see it.
std::string long_block() {
    std::string block;
    for (int line = 0; block.size() < 9000; ++line)
        block += "  line " + std::to_string(line) + " of a block\r\n";
    return block;
}

TEST(CrashRecord, ProvesTornOnlyTheBeginningsThatEndOnAPage) {
    const std::string block = long_block();
    for (const int64_t start : {0, 1, 100, 4095, 4096, 8000, 123456789}) {
        const auto record = read_crash_record(crash_record_text(start, block));
        ASSERT_TRUE(record) << start;
        EXPECT_EQ(record->start, start);
        EXPECT_EQ(record->length, static_cast<int64_t>(block.size()));
        EXPECT_EQ(record->digest, block_digest(block));
        for (std::size_t n = 0; n <= block.size(); ++n) {
            const std::string_view bytes = std::string_view(block).substr(0, n);
            const bool on_page = (start + static_cast<int64_t>(n)) % torn_write_page == 0;
            const CrashVerdict expected = n == block.size()   ? CrashVerdict::whole
                                          : n == 0 || on_page ? CrashVerdict::torn
                                                              : CrashVerdict::other;
            ASSERT_EQ(judge_by_crash_record(*record, bytes), expected) << start << " " << n;
        }
        EXPECT_EQ(judge_by_crash_record(*record, block + "x"), CrashVerdict::other);
        // A beginning that differs anywhere proves nothing.
        const std::size_t to_page =
            static_cast<std::size_t>(torn_write_page - start % torn_write_page);
        std::string changed = block.substr(0, to_page);
        changed[to_page / 2] ^= 1;
        EXPECT_EQ(judge_by_crash_record(*record, changed), CrashVerdict::other) << start;
        changed = block;
        changed[0] ^= 1;
        EXPECT_EQ(judge_by_crash_record(*record, changed), CrashVerdict::other) << start;
    }
}

TEST(CrashRecord, ATextThatIsNotARecordOfOursIsRefused) {
    const std::string good = crash_record_text(4000, long_block());
    ASSERT_TRUE(read_crash_record(good));
    const std::string cases[] = {
        "",
        good.substr(0, good.size() - 1),
        good + " 0123456789abcdef",
        good + " ",
        " " + good,
        "2 0 5 0123456789abcdef",
        "1 -1 5 0123456789abcdef",
        "1 0 0 0123456789abcdef",
        "1 0 5 0123456789ABCDEF",
        "1 0 5 0123456789abcde",
        "1  0 5 0123456789abcdef",
        "1 4000 100 0123456789abcdef",
        "1 1234567890123456789 5 0123456789abcdef",
    };
    for (const std::string& text : cases)
        EXPECT_FALSE(read_crash_record(text)) << text;
    EXPECT_TRUE(read_crash_record("1 0 5 0123456789abcdef"));
    EXPECT_TRUE(read_crash_record("1 4000 100 0123456789abcdef 0123456789abcdef"));
}

TEST(CrashRecord, AMemoBlocksRecordFitsInAnExt4Inode) {
    // 60 bytes stay in a 256-byte inode beside the name; a memo block is
    // under 2100 bytes, so it crosses one page boundary at most.
    EXPECT_LE(crash_record_text(999'999'999'999, std::string(2100, 'm')).size(), 60u);
}

}  // namespace
}  // namespace textio
