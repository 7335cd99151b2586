#include "dialogue.h"

#include <array>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "banner.h"
#include "build_settings.h"
#include "calc_memo.h"
#include "dialogue_texts.h"
#include "mix_table.h"
#include "process_services.h"
#include "prompted_input.h"
#include "results_report.h"
#include "text_output.h"

namespace calc {

namespace {

using textio::console_channel;
using textio::flag_line_end;
using textio::TextServices;

constexpr int32_t yes = -1;
constexpr int32_t no = 0;

void text_line(TextServices& s, const textio::FixedText& text) {
    textio::print_text(s, console_channel, text, flag_line_end);
}

// A line printed once: not made a FixedText, whose scan for the last break the
// redirected output never needs.
void text_line(TextServices& s, std::string_view text) {
    textio::print_text(s, console_channel, text, flag_line_end);
}

void empty_line(TextServices& s) {
    textio::print_line_end(s, console_channel, flag_line_end);
}

bool answer_is(std::string_view answer, std::string_view upper, std::string_view lower) {
    return textio::compare_text(answer, upper) == 0 || textio::compare_text(answer, lower) == 0;
}

void write_introduction(TextServices& s) {
    write_banner(s, console_channel);
    empty_line(s);
    for (std::string_view note : texts::usage_notes)
        text_line(s, note);
    empty_line(s);
}

// Asks until the answer names a mix. False when redirected input has run out
// after a refused answer, so that a script can never loop.
bool ask_mix_number(TextServices& s, float& Ntraco) {
    for (;;) {
        textio::prompt_line(s, texts::mix_prompt, yes, yes);
        textio::input_number(s, Ntraco);
        if (find_mix_row(Ntraco)) return true;
        text_line(s, texts::invalid_mix);
        if (s.input.source == textio::InputSource::stream && !textio::stream_has_input(s.input)) {
            return false;
        }
    }
}

}  // namespace

std::string help_address(std::string_view host) {
    return "http://" + std::string(host) + std::string(texts::help_path);
}

void open_help(TextServices& s, std::string_view host) {
    // Said only when the page could not be opened, so that it can be opened by
    // hand; with no installed page there is nothing to point to.
    static constexpr std::string_view location_label = "  Pagina de ajuda: ";
    std::string location;
    int result = 0;
    if (host.empty()) {
        location = textio::installed_help_location(s);
        if (location.empty()) return;
        result = textio::open_help_page(s, location);
    } else {
        location = help_address(host);
        result = textio::run_shell(s, s.ops.help_command(location));
    }
    if (result != 0) {
        textio::print_text(s, console_channel, std::string(location_label) + location,
                           flag_line_end);
    }
}

int run_session(TextServices& s, int argc, char** argv) {
    textio::start_program(s, argc, argv);
    std::string answer;
    float Ntraco = 0;
    float Vc = 0;
    Calculation calculation;

    textio::clear_screen(s);
    write_introduction(s);
    textio::prompt_line(s, texts::help_prompt, no, yes);
    textio::input_text(s, answer);
    if (answer_is(answer, "A", "a")) open_help(s, build_settings::help_host);

    do {
        empty_line(s);
        static constexpr textio::FixedText data_heading{texts::data_heading};
        text_line(s, data_heading);
        if (!ask_mix_number(s, Ntraco)) break;
        textio::prompt_line(s, texts::volume_prompt, yes, yes);
        textio::input_number(s, Vc);
        calculate_mix(calculation, Ntraco, Vc);
        const CalculationTexts numbers = make_calculation_texts(s, calculation, Ntraco, Vc);
        write_results(s, console_channel, numbers);
        if (!append_memo(s, numbers)) text_line(s, texts::memo_warning);
        empty_line(s);
        textio::prompt_line(s, texts::continue_prompt, yes, yes);
        textio::input_text(s, answer);
    } while (answer_is(answer, "C", "c"));

    empty_line(s);
    return 0;
}

[[noreturn]] void run_dialogue(int argc, char** argv) {
    auto console = textio::make_platform_console();
    textio::StdinByteStream standard_input;
    textio::PlatformFileSystem file_system;
    // Lives until the process ends: the end steps still use it during exit.
    textio::TextServices services(*console, standard_input, file_system,
                                  textio::process_exit_steps());
    textio::end_program(run_session(services, argc, argv));
}

}  // namespace calc
