// The shape of a memo block, and taking out a block that a killed run left
// torn at the end of the memo file.
//
// A block is written out by one write at close, but a process killed during
// that write can leave only its first pages in the file (the system stops a
// write between pages when a fatal signal is pending). Before the next block is
// appended, such a torn block is cut off again, so the memo keeps only whole
// blocks after it.
#pragma once

#include <string>
#include <string_view>

#include "file_stream.h"

namespace calc {

enum class BlockMatch {
    torn,     // the bytes are the beginning of a block, not all of it
    whole,    // exactly one block
    foreign,  // not the beginning of a block
};

// How `bytes` compare with a memo block.
BlockMatch match_memo_block(std::string_view bytes);

// Cuts a torn block off the end of the named file. True when one was cut.
bool drop_torn_block(textio::FileSystem& file_system, const std::string& name);

}  // namespace calc
