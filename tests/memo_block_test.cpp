#include "memo_block.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "calc_memo.h"
#include "console_memory.h"
#include "crash_record.h"
#include "expected_files.h"
#include "failing_file_system.h"
#include "test_files.h"

namespace calc {
namespace {

using testing_support::CrashRecordShelf;
using testing_support::expected;
using testing_support::FailingFileSystem;
using testing_support::FaultPlan;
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
    const int64_t unit = textio::torn_write_page;
    const int64_t used = static_cast<int64_t>(earlier.size() + tail.size()) + 2;
    const auto pad = static_cast<std::size_t>((unit - used % unit) % unit);
    return earlier + std::string(pad, 'n') + "\r\n" + tail;
}

// `earlier` and as much of `block` as ends the file on a page boundary.
std::string after_to_page(const std::string& earlier, const std::string& block) {
    const std::size_t unit = static_cast<std::size_t>(textio::torn_write_page);
    return earlier + block.substr(0, (unit - earlier.size() % unit) % unit);
}

// A person's text ending in `ending`, then the first `torn` bytes of `block`,
// the file ending on the first page boundary.
std::string person_then(const std::string& ending, const std::string& block, std::size_t torn) {
    const std::size_t unit = static_cast<std::size_t>(textio::torn_write_page);
    return std::string(unit - torn - ending.size(), 'n') + ending + block.substr(0, torn);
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
        // A person's last bytes after a line feed alone or no line end, shorter
        // than a block's first line: kept, though a block begins so.
        {"a blank after a person's line feed", person_then("\n", block, 1), 0},
        {"\" Pro\" after a person's text", person_then("nota", block, 4), 0},
        {"all but the first line's LF after a person's line feed",
         person_then("\n", block, first_line.size() - 1), 0},
        // Cut: a beginning of a block after a line end, ending on a page.
        {"torn in its first line", on_page(block, block.substr(0, 5)), 5},
        {"torn in its first line after a person's CR LF", person_then("\r\n", block, 4), 4},
        // After a person's line feed alone, or no line end: once the first line
        // is whole.
        {"torn after a person's line feed", person_then("\n", block, 1096), 1096},
        {"torn after a person's text without a line end", person_then("nota", block, 1096), 1096},
        {"the first line whole after a person's text",
         person_then("nota", block, first_line.size()), first_line.size()},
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

// A fresh working folder and the memo of one run in it, on the file system
// that `plan` describes: the blocks are the worked example's.
class MemoFolder {
  public:
    explicit MemoFolder(FaultPlan& plan)
        : file_system_(plan), previous_(std::filesystem::current_path()) {
        console_.set_output_is_console(false);
        console_.set_input_is_console(false);
        std::filesystem::current_path(dir_.path());
        calculate_mix(calculation_, 2, 2.5f);
    }
    ~MemoFolder() { std::filesystem::current_path(previous_); }

    bool append() { return append_memo(s_, calculation_, 2, 2.5f); }
    std::string memo() const { return read_file(dir_.file(memo_name)); }
    void write_memo(const std::string& bytes) const { write_file(dir_.file(memo_name), bytes); }
    // Leaves a crash record on the memo, as a run that died in its block does.
    void leave_crash_record(const std::string& text) {
        auto stream = file_system_.open(memo_name, "ab", 0);
        ASSERT_NE(stream, nullptr);
        ASSERT_EQ(stream->set_crash_record(text), textio::CrashRecordStatus::done);
        stream->close();
    }
    textio::CrashRecordStatus crash_record_left() {
        auto stream = file_system_.open(memo_name, "ab", 0);
        std::string text;
        return stream ? stream->read_crash_record(text) : textio::CrashRecordStatus::failed;
    }

  private:
    static constexpr const char* memo_name = "mc-qlx101.txt";
    TempDir dir_;
    FailingFileSystem file_system_;
    std::filesystem::path previous_;
    textio::MemoryConsole console_;
    textio::StringByteStream input_{""};
    textio::ManualExitSteps exit_steps_;
    textio::TextServices s_{console_, input_, file_system_, exit_steps_};
    Calculation calculation_;
};

TEST(MemoBlock, WithoutCrashRecordsTheShapeRuleRunsBeforeEveryBlock) {
    const std::string block = expected("worked.memo");
    FaultPlan plan;
    plan.no_crash_records = true;
    MemoFolder folder(plan);
    const std::string torn = on_page(block, block.substr(0, 700));
    folder.write_memo(torn);
    ASSERT_TRUE(folder.append());
    const std::string first = torn.substr(0, torn.size() - 700) + block;
    EXPECT_EQ(folder.memo(), first);
    // Another run dies in its block while this one is between two of its own.
    const std::string torn_again = on_page(first, block.substr(0, 300));
    folder.write_memo(torn_again);
    ASSERT_TRUE(folder.append());
    EXPECT_EQ(folder.memo(), torn_again.substr(0, torn_again.size() - 300) + block);
}

// On a file system without crash records (ramfs, FAT) a person's text, then the
// first 1,096 bytes of a block that a killed run left, ending on a page: the
// next block cuts them whatever line end the person's text had.
TEST(MemoBlock, WithoutCrashRecordsATornBlockGoesAfterAnyLineEndAPersonWrote) {
    const std::string block = expected("worked.memo");
    for (const std::string ending : {"\r\n", "\n", ""}) {
        SCOPED_TRACE(testing::PrintToString(ending));
        FaultPlan plan;
        plan.no_crash_records = true;
        MemoFolder folder(plan);
        const std::string file = person_then("nota" + ending, block, 1096);
        ASSERT_EQ(file.size(), 4096u);
        folder.write_memo(file);
        ASSERT_TRUE(folder.append());
        EXPECT_EQ(folder.memo(), file.substr(0, file.size() - 1096) + block);
    }
}

// What a run that died left on the memo, by where its crash record says its
// block began.
enum class Left {
    nothing,  // no crash record
    earlier,  // the crash record of the last whole block before the person's bytes
    tail,     // the crash record of a block at the start of the tail
};

struct LeftCase {
    std::string what;
    std::string person;  // bytes a person added after the padding, before the tail
    std::string tail;    // the last bytes of the file
    Left left;
    std::size_t cut;      // how many bytes of the tail the next block cuts
    bool on_page = true;  // the file padded to end on a page boundary
};

std::vector<LeftCase> left_cases(const std::string& block) {
    const std::string lone_line = block.substr(0, block.find("\r\n") + 2);
    // The last two result lines and the empty line after them deleted.
    std::string trimmed = block.substr(0, block.size() - 2);
    for (int line = 0; line < 2; ++line)
        trimmed.erase(trimmed.rfind("\r\n", trimmed.size() - 3) + 2);
    const std::string torn = block.substr(0, 700);
    std::string edited = torn;
    edited[400] = 'X';
    return {
        // A person's bytes: kept, whatever crash record there is.
        {"a single blank", "", " ", Left::nothing, 0},
        {"a single blank", "", " ", Left::earlier, 0},
        {"a lone first line", "", lone_line, Left::nothing, 0},
        {"a lone first line", "", lone_line, Left::earlier, 0},
        {"a block without its last two result lines", "", trimmed, Left::nothing, 0},
        {"a block without its last two result lines", "", trimmed, Left::earlier, 0},
        {"a torn block after text ending in LF alone", "nota\n", torn, Left::nothing, 0},
        {"a torn block after text ending in LF alone", "nota\n", torn, Left::earlier, 0},
        {"a torn block after text with no line end", "nota", torn, Left::nothing, 0},
        {"a torn block after text with no line end", "nota", torn, Left::earlier, 0},
        {"a torn block after a line end", "", torn, Left::nothing, 0},
        // What a crash record proves torn goes, whatever comes before it.
        {"a torn block under its crash record after text ending in LF alone", "nota\n", torn,
         Left::tail, torn.size()},
        {"a torn block under its crash record after text with no line end", "nota", torn,
         Left::tail, torn.size()},
        {"a torn block under its crash record after a line end", "", torn, Left::tail, torn.size()},
        {"a block under its crash record of which nothing was written", "", "", Left::tail, 0},
        // A crash record that proves nothing: kept, and the crash record goes.
        {"a torn block under its crash record a person edited", "", edited, Left::tail, 0},
        {"a torn block under its crash record off a page boundary", "", torn, Left::tail, 0, false},
        {"a block under its crash record that is whole", "", block, Left::tail, 0},
        {"a block under its crash record and a person's line", "", block + "nota\r\n", Left::tail,
         0},
    };
}

// Each case: the file as the case leaves it, one more block appended, and
// then the file without the cut bytes, the new block after them, no crash
// record.
void check_left_cases(const std::function<void(FaultPlan&)>& file_system) {
    const std::string block = expected("worked.memo");
    const std::string earlier = block + expected("comma_volume.memo") + block;
    for (const LeftCase& c : left_cases(block)) {
        const std::string what = c.what + (c.left == Left::nothing   ? ", no crash record"
                                           : c.left == Left::earlier ? ", an earlier crash record"
                                                                     : ", its crash record");
        FaultPlan plan;
        file_system(plan);
        MemoFolder folder(plan);
        const std::string file =
            c.on_page ? on_page(earlier + c.person, c.tail) : earlier + c.person + c.tail;
        ASSERT_EQ(file.size() % 4096 == 0, c.on_page) << what;
        folder.write_memo(file);
        const auto tail_start = static_cast<int64_t>(file.size() - c.tail.size());
        if (c.left == Left::earlier)
            folder.leave_crash_record(textio::crash_record_text(
                static_cast<int64_t>(earlier.size() - block.size()), block));
        if (c.left == Left::tail)
            folder.leave_crash_record(textio::crash_record_text(tail_start, block));
        ASSERT_TRUE(folder.append()) << what;
        EXPECT_EQ(folder.memo(), file.substr(0, file.size() - c.cut) + block) << what;
        EXPECT_EQ(folder.crash_record_left(), textio::CrashRecordStatus::absent) << what;
    }
}

TEST(MemoBlock, OnlyWhatACrashRecordProvesTornIsCutWithTheSeamsCrashRecords) {
    // Crash records kept as a volume with named streams keeps them (NTFS), on
    // every platform the tests run on.
    CrashRecordShelf shelf;
    check_left_cases([&](FaultPlan& plan) { plan.shelf = &shelf; });
}

TEST(MemoBlock, OnlyWhatACrashRecordProvesTornIsCutWithThePlatformsCrashRecords) {
    {
        FaultPlan plan;
        MemoFolder folder(plan);
        if (folder.crash_record_left() == textio::CrashRecordStatus::unsupported)
            GTEST_SKIP() << "the temporary folder's file system keeps no crash records";
    }
    check_left_cases([](FaultPlan&) {});
}

// Another program appends a note, taking no lock, while a block is on its
// way: just before the block's write reaches the file on a full disk (the
// run's cut back), or just after the file's tail was read for a torn block
// (the repair's cut). The length the cut finds is not the one the run
// accounted for, so nothing is cut and the block is reported missing; a
// crash record stays, and the next block judges again and goes after the note.
TEST(MemoBlock, ACutTakesOutOnlyBytesTheRunAccountedFor) {
    const std::string block = expected("worked.memo");
    const std::string earlier = block + expected("comma_volume.memo");
    const std::string torn = on_page(earlier, block.substr(0, 700));
    const std::string note = "NOTA: 3 sacos a mais\r\n";
    struct RaceCase {
        const char* what;
        bool crash_records;
        bool full_disk;  // else a torn tail (its crash record proving it, where kept)
        std::string file;
        std::string left;  // the file once the run has given up its block
    };
    const std::string half = block.substr(0, block.size() / 2);
    const RaceCase cases[] = {
        {"full disk, with crash records", true, true, earlier, earlier + note + half},
        {"full disk, without crash records", false, true, earlier, earlier + note + half},
        {"torn tail, with its crash record", true, false, torn, torn + note},
        {"torn tail, by its shape", false, false, torn, torn + note},
    };
    for (const RaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        CrashRecordShelf shelf;
        FaultPlan plan;
        plan.note = note;
        if (c.crash_records) plan.shelf = &shelf;
        plan.no_crash_records = !c.crash_records;
        if (c.full_disk) {
            plan.fail_write = 1;
            plan.note_before_write = 1;
        } else {
            plan.note_after_tail_read = 1;
        }
        MemoFolder folder(plan);
        folder.write_memo(c.file);
        if (c.crash_records && !c.full_disk)
            folder.leave_crash_record(
                textio::crash_record_text(static_cast<int64_t>(torn.size() - 700), block));
        EXPECT_FALSE(folder.append());
        EXPECT_EQ(folder.memo(), c.left);
        EXPECT_EQ(folder.crash_record_left(), c.crash_records
                                                  ? textio::CrashRecordStatus::done
                                                  : textio::CrashRecordStatus::unsupported);
        ASSERT_TRUE(folder.append());
        EXPECT_EQ(folder.memo(), c.left + block);
        EXPECT_EQ(folder.crash_record_left(), c.crash_records
                                                  ? textio::CrashRecordStatus::absent
                                                  : textio::CrashRecordStatus::unsupported);
    }
}

TEST(MemoBlock, ACrashRecordThatIsNotOursIsRemovedAndNothingIsCut) {
    const std::string block = expected("worked.memo");
    CrashRecordShelf shelf;
    for (const std::string crash_record :
         {"", "1 0", "1 0 5 0", "x", "1 8192 1968 0123456789abcdef 0123456789abcdef"}) {
        FaultPlan plan;
        plan.shelf = &shelf;
        MemoFolder folder(plan);
        const std::string file = on_page(block, block.substr(0, 700));
        folder.write_memo(file);
        folder.leave_crash_record(crash_record);
        ASSERT_TRUE(folder.append());
        EXPECT_EQ(folder.memo(), file + block) << crash_record;
        EXPECT_EQ(folder.crash_record_left(), textio::CrashRecordStatus::absent) << crash_record;
    }
}

}  // namespace
}  // namespace calc
