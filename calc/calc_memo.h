// The calculation memo: one block per calculation appended to the memo file.
#pragma once

#include "mix_table.h"
#include "text_services.h"

namespace calc {

inline constexpr textio::TextChannel memo_channel = 1;

// What the memo keeps from one calculation of a run to the next.
struct MemoState {
    // Whether the file's end was checked for a block that a killed run left
    // torn; this run's own blocks are whole or taken out, so once is enough.
    bool tail_checked = false;
};

// Appends the block; false when it could not be written whole, in which case
// nothing of it stays in the file.
bool append_memo(textio::TextServices& services, MemoState& memo, const Calculation& calculation,
                 float Ntraco, float Vc);

}  // namespace calc
