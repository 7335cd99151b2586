// One calculation asked for by a form instead of the dialogue: the answers
// read as the dialogue reads them, the same calculation, the same report lines
// and the same memo block, on text services of its own. It never reads a key
// and never waits, so it may run while a dialogue waits for one.
#pragma once

#include <string>
#include <string_view>

#include "file_stream.h"
#include "mix_table.h"
#include "results_report.h"

namespace calc {

struct FormCalculation {
    bool mix_known = false;     // the mix answer names one of the five mixes
    bool memo_written = false;  // the block is in the memo file, whole
    float Ntraco = 0;
    float Vc = 0;
    Calculation calculation;
    // The number texts of the data lines and the report, as both show them.
    CalculationTexts numbers;
    // The memo's two data lines and the report, as the block holds them.
    std::string lines;
};

// Reads the answers as the mix-number and volume questions do and works out
// the figures; touches no file.
FormCalculation figures_for_form(std::string_view mix_answer, std::string_view volume_answer);

// Appends the block of a calculation whose mix is known to the memo file in
// the working folder, under the lock that every run takes; false, with
// nothing of it left in the file, when it could not be written whole.
bool append_form_memo(textio::FileSystem& file_system, const FormCalculation& form);

// Both: the figures and, when the mix is known, the block. Nothing is
// appended otherwise.
FormCalculation calculate_for_form(textio::FileSystem& file_system, std::string_view mix_answer,
                                   std::string_view volume_answer);

}  // namespace calc
