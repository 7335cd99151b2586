// The results report: a heading and eighteen result lines, on the screen and
// in every memo block.
#pragma once

#include "mix_table.h"
#include "text_services.h"

namespace calc {

void write_results(textio::TextServices& services, textio::TextChannel channel,
                   const Calculation& calculation);

}  // namespace calc
