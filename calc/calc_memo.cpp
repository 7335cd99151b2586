#include "calc_memo.h"

#include "dialogue_texts.h"
#include "memo_block.h"
#include "results_report.h"

namespace calc {

bool append_memo(textio::TextServices& s, const CalculationTexts& numbers) {
    // Before every block: another run may have died in the middle of its
    // block while this one was between two of its own.
    if (s.files.open_append_whole(texts::memo_name, memo_channel, &memo_tail_repair()) !=
        textio::status_ok)
        return false;
    // The banner, the data lines, the report and the empty line, as the print
    // operations would write them, in one write.
    const MemoBlock block(numbers);
    s.files.write_block(memo_channel, block.bytes());
    // A short write, or a failed write-out, takes the whole block out again.
    return s.files.close_channel_whole(memo_channel) == textio::status_ok;
}

bool append_memo(textio::TextServices& s, const Calculation& calculation, float Ntraco, float Vc) {
    return append_memo(s, make_calculation_texts(s, calculation, Ntraco, Vc));
}

}  // namespace calc
