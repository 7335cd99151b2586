#include "form_calculation.h"

#include "byte_stream.h"
#include "calc_memo.h"
#include "captured_output.h"
#include "dialogue_texts.h"
#include "exit_steps.h"
#include "prompted_input.h"
#include "results_report.h"
#include "text_output.h"
#include "text_services.h"

namespace calc {

namespace {

// The answer as the line that a question's prompt read.
float read_answer(textio::TextServices& s, std::string_view answer) {
    s.input.source = textio::InputSource::line;
    s.input.line.assign(answer);
    s.input.position = 0;
    float value = 0;
    textio::input_number(s, value);
    return value;
}

void write_data_lines(textio::TextServices& s, float Ntraco, float Vc) {
    using textio::console_channel;
    using textio::flag_line_end;
    static constexpr textio::FixedText mix_label{texts::mix_prompt};
    static constexpr textio::FixedText volume_label{texts::volume_prompt};
    textio::print_text(s, console_channel, mix_label, 0);
    textio::print_number(s, console_channel, Ntraco, flag_line_end);
    textio::print_text(s, console_channel, volume_label, 0);
    textio::print_number(s, console_channel, Vc, flag_line_end);
}

}  // namespace

FormCalculation calculate_for_form(textio::FileSystem& file_system, std::string_view mix_answer,
                                   std::string_view volume_answer) {
    textio::CapturedOutput output;
    textio::StringByteStream no_input("");
    textio::ManualExitSteps exit_steps;
    textio::TextServices s(output, no_input, file_system, exit_steps);

    FormCalculation form;
    form.Ntraco = read_answer(s, mix_answer);
    form.Vc = read_answer(s, volume_answer);
    form.mix_known = calculate_mix(form.calculation, form.Ntraco, form.Vc);
    if (!form.mix_known) return form;
    write_data_lines(s, form.Ntraco, form.Vc);
    write_results(s, textio::console_channel, form.calculation);
    form.memo_written = append_memo(s, form.calculation, form.Ntraco, form.Vc);
    form.lines = output.text();
    return form;
}

}  // namespace calc
