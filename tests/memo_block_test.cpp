#include "memo_block.h"

#include <gtest/gtest.h>

#include <string>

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

TEST(MemoBlock, ATornLastBlockIsCutOffAndNothingElse) {
    const std::string block = expected("worked.memo");
    const std::string earlier = "notes without a line end";
    textio::PlatformFileSystem file_system;
    for (std::size_t torn : {std::size_t{1}, std::size_t{17}, std::size_t{800}, block.size() - 1}) {
        TempDir dir;
        const std::string memo = dir.file("memo.txt");
        write_file(memo, earlier + block + block.substr(0, torn));
        EXPECT_TRUE(drop_torn_block(file_system, memo)) << torn;
        EXPECT_EQ(read_file(memo), earlier + block) << torn;
        // A torn first block goes too; the bytes before it stay.
        write_file(memo, earlier + block.substr(0, torn));
        EXPECT_TRUE(drop_torn_block(file_system, memo)) << torn;
        EXPECT_EQ(read_file(memo), earlier);
        write_file(memo, block.substr(0, torn));
        EXPECT_TRUE(drop_torn_block(file_system, memo)) << torn;
        EXPECT_EQ(read_file(memo), "");
    }
    for (const std::string& kept : {earlier, block, earlier + block + block, std::string()}) {
        TempDir dir;
        const std::string memo = dir.file("memo.txt");
        write_file(memo, kept);
        EXPECT_FALSE(drop_torn_block(file_system, memo));
        EXPECT_EQ(read_file(memo), kept);
    }
    TempDir dir;
    EXPECT_FALSE(drop_torn_block(file_system, dir.file("missing.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.txt")));
}

}  // namespace
}  // namespace calc
