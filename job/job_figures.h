// Every figure of a job, from its pieces to its cost: the one call that both
// doors (the job file and the page) make. Pure: values in, values out.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "cost.h"
#include "job_types.h"
#include "mix_totals.h"
#include "mixer_plan.h"
#include "purchase_list.h"

namespace job {

struct PieceFigures {
    double volume_m3 = 0;  // exact
    std::string label;     // "Degraus (escada)"
    std::string arithmetic;
    bool structural = false;
};

// The cement bought that the plan does not open: the allowance, in closed
// bags, and half a 50 kg bag left open when the plan ends on half a bag.
struct CementLeft {
    int64_t closed_bags = 0;
    bool half_bag_open = false;
    std::string text;
};

struct JobFigures {
    std::vector<PieceFigures> pieces;
    std::vector<MixTotal> mixes;
    int64_t litres = 0;  // the job's concrete: the mixes' volumes used
    Plan plan;
    PurchaseList list;
    Cost cost;
    CementLeft cement_left;
    bool structural = false;            // some piece carries load
    std::string structural_pieces;      // their labels, for the list's note
    std::vector<std::string> warnings;  // what every copy of the job carries
};

// The structural warning the page shows beside the results, and the water's.
extern const char* const structural_warning;
extern const char* const water_warning;

// The figures of a job, or the first refusal of one of its values, of its
// size, or of a mixer too small for one of its mixes.
std::variant<JobFigures, Refusal> figure_job(const Job& job);

}  // namespace job
