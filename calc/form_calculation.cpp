#include "form_calculation.h"

#include <memory>

#include "byte_stream.h"
#include "calc_memo.h"
#include "captured_output.h"
#include "dialogue_texts.h"
#include "exit_steps.h"
#include "prompted_input.h"
#include "text_output.h"
#include "text_services.h"

namespace calc {

namespace {

// The figures open no file: a calculation without a memo reaches no disk.
class NoFiles final : public textio::FileSystem {
  public:
    std::unique_ptr<textio::FileStream> open(const std::string&, const char*,
                                             std::size_t) override {
        return nullptr;
    }
};

// The answer as the line that a question's prompt read.
float read_answer(textio::TextServices& s, std::string_view answer) {
    s.input.source = textio::InputSource::line;
    s.input.line.assign(answer);
    s.input.position = 0;
    float value = 0;
    textio::input_number(s, value);
    return value;
}

void write_data_lines(textio::TextServices& s, const CalculationTexts& numbers) {
    using textio::console_channel;
    using textio::flag_line_end;
    static constexpr textio::FixedText mix_label{texts::mix_prompt};
    static constexpr textio::FixedText volume_label{texts::volume_prompt};
    textio::print_text(s, console_channel, mix_label, 0);
    textio::print_number_text(s, console_channel, numbers.mix(), flag_line_end);
    textio::print_text(s, console_channel, volume_label, 0);
    textio::print_number_text(s, console_channel, numbers.volume(), flag_line_end);
}

}  // namespace

FormCalculation figures_for_form(std::string_view mix_answer, std::string_view volume_answer) {
    textio::CapturedOutput output;
    textio::StringByteStream no_input("");
    NoFiles no_files;
    textio::ManualExitSteps exit_steps;
    textio::TextServices s(output, no_input, no_files, exit_steps);

    FormCalculation form;
    form.Ntraco = read_answer(s, mix_answer);
    form.Vc = read_answer(s, volume_answer);
    form.mix_known = calculate_mix(form.calculation, form.Ntraco, form.Vc);
    if (!form.mix_known) return form;
    form.numbers = make_calculation_texts(s, form.calculation, form.Ntraco, form.Vc);
    write_data_lines(s, form.numbers);
    write_results(s, textio::console_channel, form.numbers);
    form.lines = output.text();
    return form;
}

bool append_form_memo(textio::FileSystem& file_system, const FormCalculation& form) {
    textio::CapturedOutput output;
    textio::StringByteStream no_input("");
    textio::ManualExitSteps exit_steps;
    textio::TextServices s(output, no_input, file_system, exit_steps);
    return append_memo(s, form.numbers);
}

FormCalculation calculate_for_form(textio::FileSystem& file_system, std::string_view mix_answer,
                                   std::string_view volume_answer) {
    FormCalculation form = figures_for_form(mix_answer, volume_answer);
    if (form.mix_known) form.memo_written = append_form_memo(file_system, form);
    return form;
}

}  // namespace calc
