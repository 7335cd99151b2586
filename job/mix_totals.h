// Each mix of a job: the sum of its pieces, rounded up to the whole litre,
// and the calculator's own figures and report lines for that volume.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "form_calculation.h"
#include "job_types.h"

namespace job {

// The report's 18 figures as the report writes them (its seven significant
// digits: 28.7, not 28.700000762939453), the numbers every list and plan
// works from, so that a person redoing a sum from the report gets the same.
struct ReportFigures {
    double Npare1 = 0, hpare = 0, Nbrt1 = 0, hbrt = 0, Caguaps = 0;
    double Ccim1 = 0, Care1 = 0, Cbrt1 = 0, Cagua1 = 0;
    double Ccim = 0, Care = 0, Cbrt = 0, Cagua = 0, Nscim = 0;
    double Vpare = 0, Npare = 0, Vpbrt = 0, Nbrt = 0;
};

// The report's names, in its order, for whoever writes the figures out.
inline constexpr std::string_view report_names[] = {
    "Npare1", "hpare", "Nbrt1", "hbrt",  "Caguaps", "Ccim1", "Care1", "Cbrt1", "Cagua1",
    "Ccim",   "Care",  "Cbrt",  "Cagua", "Nscim",   "Vpare", "Npare", "Vpbrt", "Nbrt",
};
double report_value(const ReportFigures& figures, std::size_t line);

// The value a number text of the report stands for.
double number_text_value(const textio::NumberText& text);

struct MixTotal {
    int mix = 0;
    std::vector<std::size_t> pieces;  // indices into the job's pieces, in order
    double pieces_m3 = 0;             // their exact sum
    int64_t litres = 0;               // the volume used, the sum rounded up
    // The volume as the volume question takes it typed with a point ("0.081").
    std::string volume_answer;
    calc::FormCalculation calculation;  // figures, number texts, report lines
    ReportFigures report;
    bool structural = false;  // one of its pieces carries load
};

// The mixes in the order each first appears among the pieces.
std::vector<MixTotal> mix_totals(const Job& job);

// A mix's proportions and strength as the banner gives them ("1:2:3",
// "fck 15 MPa"), in Brazilian notation.
std::string_view mix_proportions(int mix);
std::string_view mix_strength(int mix);

}  // namespace job
