// The shape of a memo block, and the shape rule for a block that a killed run
// left torn at the end of the memo file, where the file keeps no crash records.
//
// A block is written out by one write at close, but a process killed during
// that write can leave only its first pages in the file: the system stops a
// write between pages when a fatal signal is pending, so a torn file ends at a
// multiple of the page size (textio::torn_write_page) from its start. Where
// the file system keeps crash records, the run sets one for each block on the
// file before writing it, and the next block cuts off only what such a crash
// record proves torn (crash_record.h): nothing is judged by its shape. Where it keeps none (FAT,
// ramfs, the browser's storage), the shape is all there is: before every block, a file ending on a
// page boundary with a proper beginning of a block loses that beginning. The beginning starts at
// the file's start or after a block's own line end (CR LF); after whatever else a person may have
// ended a text with (a line feed alone, no line end at all) it has to hold the block's whole first
// line, with its CR LF, so that the last bytes of a person's text are never taken for the start of
// a block. Whatever a person wrote or an editor trimmed almost never ends on a page boundary, and
// is kept byte for byte.
//
// A block is made in memory: its 21 fixed pieces (the banner, the empty line,
// the data heading and labels, the results heading and labels, the line ends
// and the empty last line) laid out once by the compiler, with the
// calculation's 20 number texts between them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "banner.h"
#include "dialogue_texts.h"
#include "file_channels.h"
#include "results_report.h"

namespace calc {

inline constexpr std::string_view block_line_end = "\r\n";

// Walks a block's fixed parts in order: `part` for each text, `number` where a
// number text goes.
template <typename Part, typename Number>
constexpr void walk_block(Part part, Number number) {
    for (std::string_view line : banner_text) {
        part(line);
        part(block_line_end);
    }
    part(block_line_end);
    part(texts::data_heading);
    part(block_line_end);
    part(texts::mix_prompt);
    number();
    part(block_line_end);
    part(texts::volume_prompt);
    number();
    part(block_line_end);
    part(results_heading);
    for (std::string_view label : result_line_labels) {
        part(block_line_end);
        part(label);
        number();
    }
    part(block_line_end);
    part(block_line_end);
}

// The bytes of a block's fixed parts.
constexpr std::size_t memo_template_size() {
    std::size_t n = 0;
    walk_block([&](std::string_view text) { n += text.size(); }, [] {});
    return n;
}

// The fixed pieces of a block, back to back, and where each begins; a number
// text follows every piece but the last.
struct MemoTemplate {
    static constexpr std::size_t pieces = 3 + result_line_count;
    static_assert(pieces == std::tuple_size_v<decltype(CalculationTexts::texts)> + 1);
    // Piece k is bytes[start[k]] up to bytes[start[k + 1]].
    std::array<uint16_t, pieces + 1> start{};
    std::array<char, memo_template_size()> bytes{};
};

// One memo block made in memory, in room for the longest.
class MemoBlock {
  public:
    explicit MemoBlock(const CalculationTexts& texts);
    std::string_view bytes() const { return {bytes_.data(), size_}; }

  private:
    static constexpr std::size_t number_room = sizeof(textio::NumberText::bytes);
    std::array<char, sizeof(MemoTemplate::bytes) + MemoTemplate::pieces * number_room> bytes_;
    std::size_t size_ = 0;
};

enum class BlockMatch {
    torn,     // the bytes are the beginning of a block, not all of it
    whole,    // exactly one block
    foreign,  // not the beginning of a block
};

// How `bytes` compare with a memo block.
BlockMatch match_memo_block(std::string_view bytes);

// How many bytes at the end of a file of `length` bytes, whose last bytes are
// `tail`, are a block torn by a killed run: 0 unless the file ends on a page
// boundary and the tail, from the file's start, from right after a CR LF, or
// from anywhere once it holds the block's whole first line, is a proper
// beginning of a block.
std::size_t torn_tail_bytes(std::string_view tail, int64_t length);

// The repair that the memo channel's open makes where there are no crash records.
const textio::TailRepair& memo_tail_repair();

}  // namespace calc
