#include "cost.h"

#include "notation.h"
#include "rounding.h"

namespace job {

namespace {

const std::optional<int64_t>& price_of(const Prices& prices, Material material) {
    static const std::optional<int64_t> none;
    switch (material) {
        case Material::cement:
            return prices.cement_bag;
        case Material::sand:
            return prices.sand_m3;
        case Material::gravel1:
            return prices.gravel1_m3;
        case Material::gravel2:
            return prices.gravel2_m3;
        case Material::water:
            return none;
    }
    return none;
}

void price_line(PurchaseLine& line, int64_t price) {
    line.unit_price = price;
    if (line.material == Material::cement) {
        line.cost = line.quantity * price;
        line.cost_arithmetic =
            count_text(line.quantity) + " × " + money_text(price) + " = " + money_text(*line.cost);
    } else {
        line.cost = centavos_nearest(line.quantity, price, 100);
        line.cost_arithmetic = hundredths_text(line.quantity) + " m³ × " + money_text(price) +
                               " = " + money_text(*line.cost);
    }
}

}  // namespace

Cost price_list(const Prices& prices, int64_t job_litres, PurchaseList& list) {
    Cost cost;
    int64_t total = 0;
    for (PurchaseLine& line : list.lines) {
        if (line.material == Material::water) continue;
        if (const auto& price = price_of(prices, line.material)) {
            price_line(line, *price);
            total += *line.cost;
        } else {
            cost.unpriced.push_back(line.material);
        }
    }
    if (cost.unpriced.empty()) cost.total = total;
    cost.ready_mixed_litres = job_litres;
    if (prices.ready_mixed_m3) {
        cost.ready_mixed = centavos_nearest(job_litres, *prices.ready_mixed_m3, 1000);
        cost.ready_mixed_arithmetic = litres_as_m3_text(job_litres) + " m³ × " +
                                      money_text(*prices.ready_mixed_m3) + " = " +
                                      money_text(*cost.ready_mixed);
    }
    return cost;
}

}  // namespace job
