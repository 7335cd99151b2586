#include "purchase_list.h"

#include "notation.h"
#include "rounding.h"

namespace job {

namespace {

// One mix's share of a material, for the arithmetic: "traço 2: 12,5 × 2 ×
// 45,2025".
struct Share {
    int mix;
    double bags;
    double per_bag_a;  // boxes a bag, or litres a bag for water
    double per_bag_b;  // litres a box; 1 for water
};

double bags_of(const MixPlan& plan) {
    return static_cast<double>(plan.total_half_bags) / 2;
}

std::string bags_number(double bags) {
    return short_decimal_text(bags, 1);
}

std::string allowance_factor(double pct) {
    return short_decimal_text(1 + pct / 100, 6);
}

std::string allowance_words(double pct) {
    return "folga de " + short_decimal_text(pct, 6) + " %";
}

std::string shares_text(const std::vector<Share>& shares, bool boxes) {
    std::string text;
    for (const Share& s : shares) {
        if (!text.empty()) text += "; ";
        text += "traço " + std::to_string(s.mix) + ": " + bags_number(s.bags) +
                (s.bags == 1 ? " saco × " : " sacos × ");
        if (boxes) {
            text += short_decimal_text(s.per_bag_a, 6) +
                    (s.per_bag_a == 1 ? " padiola × " : " padiolas × ") +
                    short_decimal_text(s.per_bag_b, 6) + " litros";
        } else {
            text += short_decimal_text(s.per_bag_a, 6) + " litros";
        }
        text += " = " + short_decimal_text(s.bags * s.per_bag_a * s.per_bag_b, 2) + " litros";
    }
    return text;
}

PurchaseLine cement_line(const Job& job, const Plan& plan) {
    PurchaseLine line;
    line.material = Material::cement;
    std::string parts;
    int64_t half_bags = 0;
    for (const MixPlan& mix : plan.mixes) {
        half_bags += mix.total_half_bags;
        if (!parts.empty()) parts += " + ";
        parts +=
            count_text(mix.total_half_bags * 25) + " kg (traço " + std::to_string(mix.mix) + ")";
    }
    line.exact_use = static_cast<double>(half_bags) * 25;
    line.with_allowance = line.exact_use * (1 + job.allowance_pct / 100);
    line.quantity = bags_up(line.with_allowance, job.bag_kg);
    line.store_text = "Cimento: " + counted(line.quantity, "saco", "sacos") + " de " +
                      std::to_string(job.bag_kg) + " kg";
    const std::string total =
        plan.mixes.size() == 1 ? "" : " = " + count_text(half_bags * 25) + " kg";
    line.arithmetic =
        "Cimento do plano: " + parts + total + "; × " + allowance_factor(job.allowance_pct) + " (" +
        allowance_words(job.allowance_pct) + ") = " + short_decimal_text(line.with_allowance, 2) +
        " kg ÷ " + std::to_string(job.bag_kg) +
        " kg = " + short_decimal_text(line.with_allowance / job.bag_kg, 4) +
        ", arredondado para cima: " + counted(line.quantity, "saco", "sacos") + ".";
    return line;
}

PurchaseLine aggregate_line(Material material, const char* name, const std::vector<Share>& shares,
                            double allowance_pct) {
    PurchaseLine line;
    line.material = material;
    for (const Share& s : shares)
        line.exact_use += s.bags * s.per_bag_a * s.per_bag_b;
    line.with_allowance = line.exact_use * (1 + allowance_pct / 100);
    line.quantity = hundredths_up(line.with_allowance / 1000);
    line.latas = latas_up(line.with_allowance);
    line.store_text = std::string(name) + ": " + hundredths_text(line.quantity) + " m³ (" +
                      counted(*line.latas, "lata", "latas") + " de 18 litros)";
    line.arithmetic = shares_text(shares, true) + ". Soma " +
                      short_decimal_text(line.exact_use, 2) + " litros × " +
                      allowance_factor(allowance_pct) + " (" + allowance_words(allowance_pct) +
                      ") = " + short_decimal_text(line.with_allowance, 2) +
                      " litros, arredondado para cima: " + hundredths_text(line.quantity) +
                      " m³; em latas, " + short_decimal_text(line.with_allowance, 2) +
                      " ÷ 18 = " + short_decimal_text(line.with_allowance / lata_litres, 2) +
                      ", arredondado para cima: " + counted(*line.latas, "lata", "latas") + ".";
    return line;
}

PurchaseLine water_line(const std::vector<Share>& shares) {
    PurchaseLine line;
    line.material = Material::water;
    for (const Share& s : shares)
        line.exact_use += s.bags * s.per_bag_a;
    line.with_allowance = line.exact_use;
    line.quantity = water_litres_up(line.exact_use);
    line.store_text =
        "Água: até " + counted(line.quantity, "litro", "litros") + " (menos com a areia úmida)";
    line.arithmetic = shares_text(shares, false) + ". Soma " +
                      short_decimal_text(line.exact_use, 2) +
                      " litros, o máximo, para areia seca: sem folga.";
    return line;
}

}  // namespace

PurchaseList purchase_list(const Job& job, const std::vector<MixTotal>& mixes, const Plan& plan) {
    std::vector<Share> sand, gravel, water;
    for (std::size_t k = 0; k < plan.mixes.size(); ++k) {
        const ReportFigures& r = mixes[k].report;
        const double bags = bags_of(plan.mixes[k]);
        const int mix = plan.mixes[k].mix;
        sand.push_back({mix, bags, r.Npare1, r.Vpare});
        gravel.push_back({mix, bags, r.Nbrt1, r.Vpbrt});
        water.push_back({mix, bags, r.Caguaps, 1});
    }
    PurchaseList list;
    list.bag_kg = job.bag_kg;
    list.allowance_pct = job.allowance_pct;
    list.lines.push_back(cement_line(job, plan));
    list.lines.push_back(aggregate_line(Material::sand, "Areia", sand, job.allowance_pct));
    list.lines.push_back(aggregate_line(Material::gravel1, "Brita 1", gravel, job.allowance_pct));
    list.lines.push_back(aggregate_line(Material::gravel2, "Brita 2", gravel, job.allowance_pct));
    list.lines.push_back(water_line(water));
    return list;
}

}  // namespace job
