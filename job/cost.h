// What the purchase list costs at the prices given, in whole centavos: each
// priced line, the total when every material has its price, and the job's
// concrete bought ready-mixed beside it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "job_types.h"
#include "purchase_list.h"

namespace job {

struct Cost {
    std::optional<int64_t> total;        // cement, sand and both gravels, all priced
    std::vector<Material> unpriced;      // the materials without a price
    int64_t ready_mixed_litres = 0;      // the job's volume, the mixes' volumes used
    std::optional<int64_t> ready_mixed;  // at the price per m³, when given
    std::string ready_mixed_arithmetic;
};

// Prices the list's lines (unit price, cost and its arithmetic) and sums them.
Cost price_list(const Prices& prices, int64_t job_litres, PurchaseList& list);

}  // namespace job
