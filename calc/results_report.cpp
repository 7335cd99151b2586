#include "results_report.h"

#include <array>
#include <iterator>
#include <string_view>

#include "text_output.h"

namespace calc {

namespace {

// The values of the result lines, in the labels' order.
std::array<float, result_line_count> result_values(const Calculation& c) {
    const MixRow& r = c.row;
    const MixResults& q = c.results;
    return {r.Npare1, r.hpare, r.Nbrt1, r.hbrt,  r.Caguaps, r.Ccim1, r.Care1, r.Cbrt1, r.Cagua1,
            q.Ccim,   q.Care,  q.Cbrt,  q.Cagua, q.Nscim,   q.Vpare, q.Npare, q.Vpbrt, q.Nbrt};
}

// The labels with their effect on the column, worked out by the compiler.
constexpr auto fixed_labels = [] {
    std::array<textio::FixedText, result_line_count> fixed{};
    for (std::size_t k = 0; k < fixed.size(); ++k)
        fixed[k] = textio::FixedText(result_line_labels[k]);
    return fixed;
}();

}  // namespace

CalculationTexts make_calculation_texts(textio::TextServices& services,
                                        const Calculation& calculation, float Ntraco, float Vc) {
    textio::NumberTextCache& cache = services.number_texts;
    CalculationTexts texts;
    texts.texts[0] = cache.text_of(Ntraco);
    texts.texts[1] = cache.text_of(Vc);
    const auto values = result_values(calculation);
    for (std::size_t k = 0; k < values.size(); ++k)
        texts.texts[2 + k] = cache.text_of(values[k]);
    return texts;
}

void write_results(textio::TextServices& services, textio::TextChannel channel,
                   const CalculationTexts& texts) {
    static constexpr textio::FixedText heading{results_heading};
    textio::print_text(services, channel, heading, textio::flag_line_end);
    for (std::size_t k = 0; k < result_line_count; ++k) {
        textio::print_text(services, channel, fixed_labels[k], 0);
        textio::print_number_text(services, channel, texts.result(k), textio::flag_line_end);
    }
}

void write_results(textio::TextServices& services, textio::TextChannel channel,
                   const Calculation& calculation) {
    write_results(services, channel, make_calculation_texts(services, calculation, 0, 0));
}

}  // namespace calc
