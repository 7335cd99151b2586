// The results report: a heading and eighteen result lines, on the screen and
// in every memo block.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "mix_table.h"
#include "text_services.h"

namespace calc {

inline constexpr std::size_t result_line_count = 18;

// The labels of the 18 result lines, in report order.
std::array<std::string_view, result_line_count> result_labels();

// The number texts of one calculation, made once and printed on the screen and
// in the memo: the mix number, the volume and the 18 results in report order.
struct CalculationTexts {
    textio::NumberText mix;
    textio::NumberText volume;
    std::array<textio::NumberText, result_line_count> results;
};

CalculationTexts make_calculation_texts(textio::TextServices& services,
                                        const Calculation& calculation, float Ntraco, float Vc);

void write_results(textio::TextServices& services, textio::TextChannel channel,
                   const CalculationTexts& texts);
// The same with the texts made here.
void write_results(textio::TextServices& services, textio::TextChannel channel,
                   const Calculation& calculation);

}  // namespace calc
