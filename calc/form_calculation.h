// One calculation asked for by a form instead of the dialogue: the answers
// read as the dialogue reads them, the same calculation, the same report lines
// and the same memo block, on text services of its own. It never reads a key
// and never waits, so it may run while a dialogue waits for one.
#pragma once

#include <string>
#include <string_view>

#include "file_stream.h"
#include "mix_table.h"

namespace calc {

struct FormCalculation {
    bool mix_known = false;     // the mix answer names one of the five mixes
    bool memo_written = false;  // the block is in the memo file, whole
    float Ntraco = 0;
    float Vc = 0;
    Calculation calculation;
    // The memo's two data lines and the report, as the block holds them.
    std::string lines;
};

// Reads the answers as the mix-number and volume questions do and, when the
// mix is known, appends the block to the memo file in the working folder
// under the lock that every run takes. Nothing is appended otherwise.
FormCalculation calculate_for_form(textio::FileSystem& file_system, std::string_view mix_answer,
                                   std::string_view volume_answer);

}  // namespace calc
