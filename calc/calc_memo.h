// The calculation memo: one block per calculation appended to the memo file.
#pragma once

#include "mix_table.h"
#include "results_report.h"
#include "text_services.h"

namespace calc {

inline constexpr textio::TextChannel memo_channel = 1;

// Appends the block; false when it could not be written whole, in which case
// nothing of it stays in the file. Before it, under the file's lock, a block
// that another run left torn when it died is cut off (memo_block.h).
// The block is made in memory from the calculation's number texts, those the
// screen report showed, and written with one write.
bool append_memo(textio::TextServices& services, const CalculationTexts& numbers);
// The same, with the number texts made here.
bool append_memo(textio::TextServices& services, const Calculation& calculation, float Ntraco,
                 float Vc);

}  // namespace calc
