// The plan of batches, per mix: by hand one bag at a time, or in a mixer,
// every load in whole or half bags of cement with its sand, gravel and water
// measured out as a builder measures them.
//
// A mixer known by its drum's size takes the most half bags whose loose
// materials (cement, damp sand, both gravels) fill at most four fifths of the
// drum: "inserir os componentes da mistura, até um limite de 80% do volume de
// cuba" (escolaengenharia.com.br/betoneira).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "job_types.h"
#include "mix_totals.h"

namespace job {

inline constexpr double drum_fill_share = 0.8;
// Loose cement of a 50 kg bag: 50 kg at a bulk density of 1440 kg/m³
// (paramvisions.com/2018/07/calculating-volume-of-cement-bags.html gives
// 1440 kg/m³ and 34.7 litres a bag).
inline constexpr double cement_bulk_kg_per_litre = 1.44;
inline constexpr double cement_loose_litres_per_bag = 50 / cement_bulk_kg_per_litre;

// One load of the mixer (or one batch by hand).
struct Load {
    int64_t half_bags = 0;     // cement, in halves of a 50 kg bag (25 kg each)
    double sand_litres = 0;    // damp sand, Npare1 x Vpare a bag
    double gravel_litres = 0;  // of each gravel, Nbrt1 x Vpbrt a bag
    double water_litres = 0;   // the most, Caguaps a bag
    // The report's boxes, for a load of whole 50 kg bags only.
    std::optional<double> sand_boxes;
    std::optional<double> gravel_boxes;
    int64_t sand_half_latas = 0;
    int64_t gravel_half_latas = 0;
};

struct MixPlan {
    int mix = 0;
    int64_t litres = 0;           // the volume used
    int64_t total_half_bags = 0;  // Nscim up to half a bag
    int64_t full_loads = 0;
    Load full;                   // a full load
    std::optional<Load> last;    // a smaller last load, rounded up to half a bag
    double leftover_m3 = 0;      // concrete the plan makes beyond the volume
    double hpare = 0, hbrt = 0;  // the boxes' heights, cm
    bool structural = false;
    std::vector<std::string> lines;  // the plan of this mix in words
};

enum class MixerKind { by_hand, drum, bags_per_load };

struct Plan {
    MixerKind kind = MixerKind::by_hand;
    double drum_litres = 0;
    int bag_kg = 50;
    std::string heading;  // how the concrete is mixed
    std::vector<MixPlan> mixes;
};

// The litres of loose material (cement, damp sand, both gravels) a 50 kg bag
// of the mix brings to the drum.
double loose_litres_per_bag(const ReportFigures& report);
// The least drum, in whole litres, that takes half a bag of the mix.
int64_t smallest_drum_litres(const ReportFigures& report);

// The plan of each mix in the job's order, or the refusal of a mixer too small
// for half a bag of one of them.
std::variant<Plan, Refusal> plan_batches(const Job& job, const std::vector<MixTotal>& mixes);

// Cement of a load or of a plan in words: "1 saco e meio" (50 kg bags),
// "3 sacos de 25 kg".
std::string cement_text(int64_t half_bags, int bag_kg);

}  // namespace job
