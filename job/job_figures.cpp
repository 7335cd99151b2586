#include "job_figures.h"

#include "job_limits.h"
#include "notation.h"
#include "piece_volume.h"
#include "rounding.h"

namespace job {

const char* const structural_warning =
    "Peças estruturais (laje, viga, pilar, sapata, qualquer peça armada que suporte carga) "
    "precisam do projeto de um engenheiro: nenhum traço medido em padiolas o substitui.";
const char* const water_warning =
    "Não acrescente água além da indicada: água a mais enfraquece o concreto.";

namespace {

CementLeft cement_left(const Job& job, const Plan& plan, const PurchaseList& list) {
    int64_t half_bags = 0;
    for (const MixPlan& mix : plan.mixes)
        half_bags += mix.total_half_bags;
    const int64_t halves_a_bag = job.bag_kg / 25;
    const int64_t opened = (half_bags + halves_a_bag - 1) / halves_a_bag;
    CementLeft left;
    left.closed_bags = list.line(Material::cement).quantity - opened;
    left.half_bag_open = half_bags % halves_a_bag != 0;
    if (left.closed_bags > 0) {
        left.text = std::string(left.closed_bags == 1 ? "Da compra sobra " : "Da compra sobram ") +
                    counted(left.closed_bags, "saco fechado", "sacos fechados") + " de cimento" +
                    (left.half_bag_open ? " e meio saco aberto." : ".");
    } else {
        left.text = left.half_bag_open ? "Da compra sobra meio saco de cimento aberto."
                                       : "Da compra não sobra cimento.";
    }
    return left;
}

}  // namespace

std::variant<JobFigures, Refusal> figure_job(const Job& job) {
    if (auto refusal = check_job(job)) return *refusal;
    JobFigures figures;
    for (std::size_t k = 0; k < job.pieces.size(); ++k) {
        const Piece& piece = job.pieces[k];
        PieceFigures p;
        p.volume_m3 = piece_volume(piece);
        p.label = piece_label(piece, k);
        p.arithmetic = piece_arithmetic(piece);
        p.structural = piece.element && element_info(*piece.element).structural;
        if (p.structural) {
            figures.structural_pieces += (figures.structural ? "; " : "") + p.label;
            figures.structural = true;
        }
        figures.pieces.push_back(std::move(p));
    }
    figures.mixes = mix_totals(job);
    for (const MixTotal& mix : figures.mixes)
        figures.litres += mix.litres;
    auto plan = plan_batches(job, figures.mixes);
    if (auto* refusal = std::get_if<Refusal>(&plan)) return std::move(*refusal);
    figures.plan = std::move(std::get<Plan>(plan));
    figures.list = purchase_list(job, figures.mixes, figures.plan);
    figures.cost = price_list(job.prices, figures.litres, figures.list);
    figures.cement_left = cement_left(job, figures.plan, figures.list);
    // As on the page's results: every copy of a job carries both.
    figures.warnings.push_back(structural_warning);
    figures.warnings.push_back(water_warning);
    return figures;
}

}  // namespace job
