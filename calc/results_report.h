// The results report: a heading and eighteen result lines, on the screen and
// in every memo block.
#pragma once

#include <array>
#include <string_view>

#include "mix_table.h"
#include "text_services.h"

namespace calc {

// The labels of the 18 result lines, in report order.
std::array<std::string_view, 18> result_labels();

void write_results(textio::TextServices& services, textio::TextChannel channel,
                   const Calculation& calculation);

}  // namespace calc
