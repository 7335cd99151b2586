#include "mixer_plan.h"

#include <cmath>

#include "notation.h"
#include "piece_volume.h"
#include "rounding.h"

namespace job {

namespace {

Load load_of(int64_t half_bags, const ReportFigures& r) {
    const double bags = static_cast<double>(half_bags) / 2;
    Load load;
    load.half_bags = half_bags;
    load.sand_litres = bags * r.Npare1 * r.Vpare;
    load.gravel_litres = bags * r.Nbrt1 * r.Vpbrt;
    load.water_litres = bags * r.Caguaps;
    if (half_bags % 2 == 0) {
        load.sand_boxes = bags * r.Npare1;
        load.gravel_boxes = bags * r.Nbrt1;
    }
    load.sand_half_latas = half_latas_nearest(load.sand_litres);
    load.gravel_half_latas = half_latas_nearest(load.gravel_litres);
    return load;
}

// The most half bags whose loose materials fit the drum's share.
int64_t half_bags_in_drum(double drum_litres, const ReportFigures& report) {
    const double halves = drum_fill_share * drum_litres / (loose_litres_per_bag(report) / 2);
    return is_whole(halves) ? std::llround(halves) : static_cast<int64_t>(std::floor(halves));
}

int64_t load_half_bags(const Job& job, const ReportFigures& report) {
    if (const auto* drum = std::get_if<DrumLitres>(&job.mixer))
        return half_bags_in_drum(drum->litres, report);
    if (const auto* load = std::get_if<HalfBagsPerLoad>(&job.mixer)) return load->half_bags;
    return job.bag_kg / 25;  // by hand: one bag of the size bought
}

std::string litres_text(double litres) {
    return short_decimal_text(litres, 1) + " litros";
}

std::string measured(std::optional<double> boxes, double height_cm, double litres,
                     int64_t half_latas) {
    std::string text;
    if (boxes) {
        text = counted(std::llround(*boxes), "padiola", "padiolas") + " de " +
               short_decimal_text(height_cm, 1) + " cm (" + litres_text(litres) + ", " +
               half_latas_text(half_latas) + ")";
    } else {
        text = litres_text(litres) + " (" + half_latas_text(half_latas) + ")";
    }
    return text;
}

std::string materials_text(const Load& load, const MixPlan& plan) {
    return "areia, " +
           measured(load.sand_boxes, plan.hpare, load.sand_litres, load.sand_half_latas) +
           "; brita 1, " +
           measured(load.gravel_boxes, plan.hbrt, load.gravel_litres, load.gravel_half_latas) +
           "; brita 2, o mesmo que a brita 1; água, até " +
           short_decimal_text(load.water_litres, 2) + " litros.";
}

std::string mix_heading(const MixPlan& plan, int bag_kg) {
    const int64_t loads = plan.full_loads + (plan.last ? 1 : 0);
    return "Traço " + std::to_string(plan.mix) + " (" + std::string(mix_proportions(plan.mix)) +
           ", " + std::string(mix_strength(plan.mix)) + "), " + litres_as_m3_text(plan.litres) +
           " m³: " + cement_text(plan.total_half_bags, bag_kg) + " de cimento em " +
           counted(loads, "betonada", "betonadas") + ".";
}

std::vector<std::string> plan_lines(const MixPlan& plan, const Job& job, const MixTotal& total) {
    std::vector<std::string> lines{mix_heading(plan, job.bag_kg)};
    const std::string cement_of_load = cement_text(plan.full.half_bags, job.bag_kg);
    if (plan.full_loads > 0) {
        lines.push_back(counted(plan.full_loads, "betonada", "betonadas") + " de " +
                        cement_of_load + " de cimento, cada uma com " +
                        materials_text(plan.full, plan));
    }
    if (plan.last) {
        lines.push_back(
            std::string(plan.full_loads > 0 ? "Uma última betonada de " : "Uma betonada de ") +
            cement_text(plan.last->half_bags, job.bag_kg) + " de cimento, com " +
            materials_text(*plan.last, plan));
    }
    const int64_t leftover_litres = std::llround(plan.leftover_m3 * 1000);
    if (leftover_litres > 0) {
        lines.push_back(std::string(leftover_litres == 1 ? "Sobra" : "Sobram") + " cerca de " +
                        counted(leftover_litres, "litro", "litros") + " de concreto (" +
                        litres_as_m3_text(leftover_litres) +
                        " m³) além do volume, da última betonada.");
    }
    lines.push_back(
        "Água aos poucos, só até a massa ficar trabalhável: com a areia úmida vai "
        "menos.");
    if (total.structural) {
        std::string names;
        for (const std::size_t k : total.pieces) {
            const Piece& piece = job.pieces[k];
            if (!piece.element || !element_info(*piece.element).structural) continue;
            names += (names.empty() ? "" : "; ") + piece_label(piece, k);
        }
        lines.push_back("Atenção, peça estrutural: " + names +
                        ". Siga o projeto de um engenheiro, com concreto dosado em massa ou "
                        "usinado; as quantidades aqui seguem o traço escolhido, medido em "
                        "padiolas, que não substitui esse projeto.");
    }
    return lines;
}

std::string plan_heading(const Job& job) {
    if (const auto* drum = std::get_if<DrumLitres>(&job.mixer)) {
        const double share = drum_fill_share * drum->litres;
        return "Betoneira de " + short_decimal_text(drum->litres, 1) +
               " litros: cada betonada leva o material solto que cabe em 80 % do tambor (" +
               short_decimal_text(share, 1) + " litros).";
    }
    if (const auto* load = std::get_if<HalfBagsPerLoad>(&job.mixer))
        return "Betoneira com " + cement_text(load->half_bags, job.bag_kg) +
               " de cimento por betonada.";
    return "À mão, um saco de " + std::to_string(job.bag_kg) + " kg por vez.";
}

// The least a load takes is half a 50 kg bag: one bag, when bags are of 25 kg.
Refusal too_small(double drum_litres, int mix, const ReportFigures& report, int bag_kg) {
    const double half_bag = loose_litres_per_bag(report) / 2;
    const std::string least = bag_kg == 25 ? "um saco de 25 kg" : "meio saco";
    return {"betoneira_l",
            "Uma betoneira de " + short_decimal_text(drum_litres, 1) + " litros não leva " + least +
                " do traço " + std::to_string(mix) + ": o material solto de " + least +
                " (cimento, areia úmida e brita) ocupa " + short_decimal_text(half_bag, 1) +
                " litros, e cabe até 80 % do tambor. O traço " + std::to_string(mix) +
                " precisa de uma betoneira de ao menos " +
                count_text(smallest_drum_litres(report)) + " litros."};
}

MixerKind kind_of(const Mixer& mixer) {
    if (std::holds_alternative<DrumLitres>(mixer)) return MixerKind::drum;
    if (std::holds_alternative<HalfBagsPerLoad>(mixer)) return MixerKind::bags_per_load;
    return MixerKind::by_hand;
}

}  // namespace

double loose_litres_per_bag(const ReportFigures& r) {
    return cement_loose_litres_per_bag + r.Npare1 * r.Vpare + 2 * r.Nbrt1 * r.Vpbrt;
}

int64_t smallest_drum_litres(const ReportFigures& report) {
    return steps_up(loose_litres_per_bag(report) / 2 / drum_fill_share);
}

std::string cement_text(int64_t half_bags, int bag_kg) {
    if (bag_kg == 25) return counted(half_bags, "saco de 25 kg", "sacos de 25 kg");
    const int64_t whole = half_bags / 2;
    if (half_bags == 1) return "meio saco";
    return counted(whole, "saco", "sacos") + (half_bags % 2 != 0 ? " e meio" : "");
}

std::variant<Plan, Refusal> plan_batches(const Job& job, const std::vector<MixTotal>& mixes) {
    Plan plan;
    plan.kind = kind_of(job.mixer);
    plan.bag_kg = job.bag_kg;
    if (const auto* drum = std::get_if<DrumLitres>(&job.mixer)) plan.drum_litres = drum->litres;
    plan.heading = plan_heading(job);
    for (const MixTotal& total : mixes) {
        const ReportFigures& r = total.report;
        const int64_t per_load = load_half_bags(job, r);
        if (per_load < 1) return too_small(plan.drum_litres, total.mix, r, job.bag_kg);
        MixPlan mix;
        mix.mix = total.mix;
        mix.litres = total.litres;
        mix.total_half_bags = half_bags_up(r.Nscim);
        mix.full_loads = mix.total_half_bags / per_load;
        mix.full = load_of(per_load, r);
        if (const int64_t rest = mix.total_half_bags % per_load; rest > 0)
            mix.last = load_of(rest, r);
        // Each 50 kg bag makes 50 / Ccim1 cubic metres.
        const double made = static_cast<double>(mix.total_half_bags) * 25 / r.Ccim1;
        mix.leftover_m3 = made - static_cast<double>(total.litres) / 1000;
        mix.hpare = r.hpare;
        mix.hbrt = r.hbrt;
        mix.structural = total.structural;
        mix.lines = plan_lines(mix, job, total);
        plan.mixes.push_back(std::move(mix));
    }
    return plan;
}

}  // namespace job
