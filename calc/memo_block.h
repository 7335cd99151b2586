// The shape of a memo block, and the shape rule for a block that a killed run
// left torn at the end of the memo file, where the file keeps no records.
//
// A block is written out by one write at close, but a process killed during
// that write can leave only its first pages in the file: the system stops a
// write between pages when a fatal signal is pending, so a torn file ends at a
// multiple of the page size from its start. Where the file system keeps
// records, the run records each block on the file before writing it, and the
// next block cuts off only what such a record proves torn (block_record.h):
// nothing is judged by its shape. Where it keeps none (FAT, the browser's
// storage), the shape is all there is: before every block, a file ending on a
// page boundary with a proper beginning of a block after a line end loses that
// beginning. Whatever a person wrote or an editor trimmed almost never ends on
// a page boundary, and is kept byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "file_channels.h"

namespace calc {

enum class BlockMatch {
    torn,     // the bytes are the beginning of a block, not all of it
    whole,    // exactly one block
    foreign,  // not the beginning of a block
};

// How `bytes` compare with a memo block.
BlockMatch match_memo_block(std::string_view bytes);

// The page size that a killed write stops at.
inline constexpr int64_t torn_write_unit = 4096;

// How many bytes at the end of a file of `length` bytes, whose last bytes are
// `tail`, are a block torn by a killed run: 0 unless the file ends on a page
// boundary and the tail, starting at the file's start or right after a line
// end, is a proper beginning of a block.
std::size_t torn_tail_bytes(std::string_view tail, int64_t length);

// The repair that the memo channel's open makes where there are no records.
const textio::TailRepair& memo_tail_repair();

}  // namespace calc
