#include "share_text.h"

#include "notation.h"

namespace job {

namespace {

std::string_view material_name(Material material) {
    switch (material) {
        case Material::cement:
            return "cimento";
        case Material::sand:
            return "areia";
        case Material::gravel1:
            return "brita 1";
        case Material::gravel2:
            return "brita 2";
        case Material::water:
            return "água";
    }
    return "";
}

void add_line(std::string& text, std::string_view line) {
    text += line;
    text += '\n';
}

void add_item(std::string& text, std::string_view item) {
    text += "- ";
    add_line(text, item);
}

void add_list(std::string& text, const JobFigures& f) {
    add_line(text, "LISTA DE COMPRA (" + allowance_text(f) + ")");
    for (const PurchaseLine& line : f.list.lines)
        add_item(text, line.store_text + (line.cost ? " — " + money_text(*line.cost) : ""));
    if (const std::string total = total_line(f); !total.empty()) add_line(text, total);
    if (const std::string ready = ready_mixed_line(f); !ready.empty()) add_line(text, ready);
    if (f.structural) add_line(text, structural_list_note(f));
}

void add_plan(std::string& text, const JobFigures& f) {
    add_line(text, "PLANO DE BETONADAS");
    add_line(text, f.plan.heading);
    for (const MixPlan& mix : f.plan.mixes) {
        add_line(text, mix.lines.front());
        for (std::size_t k = 1; k < mix.lines.size(); ++k)
            add_item(text, mix.lines[k]);
    }
    add_line(text, f.cement_left.text);
}

void add_pieces(std::string& text, const Job& job, const JobFigures& f) {
    add_line(text, "PEÇAS");
    for (std::size_t k = 0; k < f.pieces.size(); ++k)
        add_line(text, piece_line(job, f, k));
    add_line(text, job_volume_line(f));
}

}  // namespace

std::string allowance_text(const JobFigures& f) {
    return "folga de " + short_decimal_text(f.list.allowance_pct, 6) +
           " % no cimento, na areia e na brita";
}

std::string total_line(const JobFigures& f) {
    const Cost& cost = f.cost;
    if (cost.total) return "Total dos materiais: " + money_text(*cost.total);
    if (cost.unpriced.size() >= 4) return {};
    std::string missing;
    for (const Material m : cost.unpriced)
        missing += (missing.empty() ? "" : ", ") + std::string(material_name(m));
    return "Total: falta o preço de " + missing + ".";
}

std::string ready_mixed_line(const JobFigures& f) {
    if (!f.cost.ready_mixed) return {};
    return "Concreto usinado, para comparar: " + f.cost.ready_mixed_arithmetic +
           " (o volume da obra, sem folga)";
}

std::string piece_line(const Job& job, const JobFigures& f, std::size_t index) {
    const PieceFigures& p = f.pieces[index];
    return std::to_string(index + 1) + ". " + p.label + ", traço " +
           std::to_string(job.pieces[index].mix) + ": " + p.arithmetic +
           (p.structural ? " — estrutural: siga o projeto de um engenheiro" : "");
}

std::string job_volume_line(const JobFigures& f) {
    std::string mixes;
    for (const MixTotal& mix : f.mixes)
        mixes += (mixes.empty() ? "" : "; ") + std::string("traço ") + std::to_string(mix.mix) +
                 ": " + litres_as_m3_text(mix.litres) + " m³";
    return "Volume da obra: " + litres_as_m3_text(f.litres) + " m³ (" + mixes +
           "), cada traço somado e arredondado para cima, ao litro.";
}

std::string structural_list_note(const JobFigures& f) {
    return "Inclui peças estruturais (" + f.structural_pieces +
           "): as quantidades seguem o traço escolhido; siga o projeto de um engenheiro, com "
           "concreto dosado em massa ou usinado.";
}

std::string share_text(const Job& job, const JobFigures& f, std::string_view date) {
    std::string text;
    if (!job.name.empty()) add_line(text, "Obra: " + job.name);
    if (!date.empty()) add_line(text, "Calculado em " + std::string(date));
    if (!text.empty()) text += '\n';
    add_list(text, f);
    text += '\n';
    add_plan(text, f);
    text += '\n';
    add_pieces(text, job, f);
    text += '\n';
    add_line(text, "AVISOS");
    for (const std::string& warning : f.warnings)
        add_item(text, warning);
    return text;
}

}  // namespace job
