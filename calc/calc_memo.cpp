#include "calc_memo.h"

#include "banner.h"
#include "dialogue_texts.h"
#include "memo_block.h"
#include "results_report.h"
#include "text_output.h"

namespace calc {

bool append_memo(textio::TextServices& s, const Calculation& calculation, float Ntraco, float Vc) {
    using textio::flag_line_end;
    // Before every block: another run may have died in the middle of its
    // block while this one was between two of its own.
    if (s.files.open_append_whole(texts::memo_name, memo_channel, &memo_tail_repair()) !=
        textio::status_ok)
        return false;
    write_banner(s, memo_channel);
    textio::print_line_end(s, memo_channel, flag_line_end);
    static constexpr textio::FixedText data_heading{texts::data_heading};
    static constexpr textio::FixedText mix_label{texts::mix_prompt};
    static constexpr textio::FixedText volume_label{texts::volume_prompt};
    textio::print_text(s, memo_channel, data_heading, flag_line_end);
    textio::print_text(s, memo_channel, mix_label, 0);
    textio::print_number(s, memo_channel, Ntraco, flag_line_end);
    textio::print_text(s, memo_channel, volume_label, 0);
    textio::print_number(s, memo_channel, Vc, flag_line_end);
    write_results(s, memo_channel, calculation);
    textio::print_line_end(s, memo_channel, flag_line_end);
    // A short write anywhere in the block, or a failed write-out, takes the
    // whole block out again.
    return s.files.close_channel_whole(memo_channel) == textio::status_ok;
}

}  // namespace calc
