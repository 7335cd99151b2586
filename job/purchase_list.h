// The purchase list of a whole job: for each material the sum over the mixes
// of what the plan uses, plus the allowance on cement, sand and gravel,
// rounded up once, in the units the depósito sells (bags, hundredths of a
// cubic metre, latas of 18 litres); water as the most the plan takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "job_types.h"
#include "mix_totals.h"
#include "mixer_plan.h"

namespace job {

enum class Material { cement, sand, gravel1, gravel2, water };

struct PurchaseLine {
    Material material = Material::cement;
    // Bags for cement, hundredths of a cubic metre for sand and gravel, litres
    // for water.
    int64_t quantity = 0;
    std::optional<int64_t> latas;       // sand and gravel in latas of 18 litres
    double exact_use = 0;               // what the plan uses: kg, litres, litres
    double with_allowance = 0;          // the same with the allowance (not water)
    std::string store_text;             // "Cimento: 9 sacos de 50 kg"
    std::string arithmetic;             // how the quantity was reached
    std::optional<int64_t> unit_price;  // centavos, when given
    std::optional<int64_t> cost;        // centavos, when priced
    std::string cost_arithmetic;        // "9 × R$ 38,90 = R$ 350,10"
};

struct PurchaseList {
    int bag_kg = 50;
    double allowance_pct = 0;
    std::vector<PurchaseLine> lines;  // cement, sand, brita 1, brita 2, water

    const PurchaseLine& line(Material material) const {
        return lines[static_cast<std::size_t>(material)];
    }
};

PurchaseList purchase_list(const Job& job, const std::vector<MixTotal>& mixes, const Plan& plan);

}  // namespace job
