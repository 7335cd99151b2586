// The crash record of a block in flight, which proves what a run that died in
// the middle of its block left in the file.
//
// Before the first byte of a block is written, the run sets on the file a
// crash record of where the block starts, how long it is and digests of its
// bytes; once the block is whole it removes the crash record again. One that
// is there when the next block begins was left by a run that died while
// writing, and the bytes from its start to the file's end are cut only when
// it says they are a proper beginning of its block. A killed write stops
// between pages (torn_write_page), so the crash record holds a digest of the
// block up to every page boundary inside it, as well as one of all of it.
// Nothing here reads a file: the channels hand in the bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_stream.h"

namespace textio {

struct CrashRecord {
    int64_t start = 0;   // the file's length before the block
    int64_t length = 0;  // the block's, at least 1
    uint64_t digest = 0;
    // Of the block's bytes up to each page boundary inside it, in order.
    std::vector<uint64_t> page_digests;
};

// A 64-bit digest, the same on every machine.
uint64_t block_digest(std::string_view bytes);

// The crash record of `block`, to be written at `start`, as the file keeps it.
std::string crash_record_text(int64_t start, std::string_view block);

// The crash record a text holds; nothing when the text is not one of ours.
std::optional<CrashRecord> read_crash_record(std::string_view text);

enum class CrashVerdict {
    torn,   // a proper beginning of the block: the run died while writing it
    whole,  // all of the block
    other,  // anything else, which is kept as it is
};

// What `bytes`, the file from the crash record's start to its end, are.
CrashVerdict judge_by_crash_record(const CrashRecord& record, std::string_view bytes);

}  // namespace textio
