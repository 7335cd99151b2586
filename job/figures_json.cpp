// Map of this file: numbers as the decimals they stand for; the pieces; the
// mixes with their report; the list; the plan and its loads; the elements.
#include "figures_json.h"

#include <cmath>

#include "job_limits.h"
#include "json_document.h"
#include "mixer_plan.h"
#include "share_text.h"

namespace job {

namespace {

// A number as the report writes it: a whole value without a fraction (2,
// not 2.0), any other as the shortest text that reads back as the same double.
Json number(double value) {
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 0x1p53)
        return Json(static_cast<int64_t>(value));
    return Json(value);
}

// The nearest double to `value` rounded to `decimals`: it prints back as
// that decimal (1.89, not 1.8899999999999999).
Json rounded(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return number(static_cast<double>(std::llround(value * scale)) / scale);
}

Json reais(int64_t centavos) {
    return number(static_cast<double>(centavos) / 100);
}

Json cubic_metres(int64_t litres) {
    return number(static_cast<double>(litres) / 1000);
}

std::string dumped(const Json& document, int indent) {
    return document.dump(indent, ' ', false, Json::error_handler_t::replace);
}

std::string_view material_key(Material material) {
    switch (material) {
        case Material::cement:
            return "cimento";
        case Material::sand:
            return "areia";
        case Material::gravel1:
            return "brita1";
        case Material::gravel2:
            return "brita2";
        case Material::water:
            return "agua";
    }
    return "";
}

Json pieces_json(const Job& job, const JobFigures& f) {
    Json pieces = Json::array();
    for (std::size_t k = 0; k < job.pieces.size(); ++k) {
        const Piece& piece = job.pieces[k];
        const PieceFigures& p = f.pieces[k];
        Json j;
        j["nome"] = piece.name;
        j["elemento"] = piece.element ? Json(element_info(*piece.element).name) : Json(nullptr);
        j["estrutural"] = p.structural;
        j["traco"] = piece.mix;
        j["forma"] = shape_name(static_cast<ShapeKind>(piece.shape.index()));
        j["quantidade"] = piece.count;
        j["volume_m3"] = rounded(p.volume_m3, 6);
        j["rotulo"] = p.label;
        j["conta"] = p.arithmetic;
        pieces.push_back(std::move(j));
    }
    return pieces;
}

Json mix_json(const MixTotal& m) {
    Json j;
    j["traco"] = m.mix;
    j["proporcao"] = mix_proportions(m.mix);
    j["resistencia"] = mix_strength(m.mix);
    j["pecas"] = m.pieces;
    j["volume_pecas_m3"] = rounded(m.pieces_m3, 6);
    j["volume_m3"] = cubic_metres(m.litres);
    j["volume_resposta"] = m.volume_answer;
    j["estrutural"] = m.structural;
    const calc::CalculationTexts& numbers = m.calculation.numbers;
    j["Ntraco"] = number(number_text_value(numbers.mix()));
    j["Vc"] = number(number_text_value(numbers.volume()));
    for (std::size_t k = 0; k < std::size(report_names); ++k)
        j[std::string(report_names[k])] = number(report_value(m.report, k));
    Json lines = Json::array();
    std::string_view text = m.calculation.lines;
    while (!text.empty()) {
        const std::size_t end = text.find("\r\n");
        lines.push_back(std::string(text.substr(0, end)));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 2);
    }
    j["relatorio"] = std::move(lines);
    return j;
}

Json line_json(const PurchaseLine& line, int bag_kg) {
    Json j;
    j["material"] = material_key(line.material);
    j["quantidade"] = line.material == Material::sand || line.material == Material::gravel1 ||
                              line.material == Material::gravel2
                          ? number(static_cast<double>(line.quantity) / 100)
                          : Json(line.quantity);
    switch (line.material) {
        case Material::cement:
            j["unidade"] = "saco de " + std::to_string(bag_kg) + " kg";
            break;
        case Material::water:
            j["unidade"] = "litro";
            break;
        default:
            j["unidade"] = "m³";
    }
    j["latas"] = line.latas ? Json(*line.latas) : Json(nullptr);
    j["texto"] = line.store_text;
    j["conta"] = line.arithmetic;
    if (line.unit_price) {
        j["preco_rs"] = reais(*line.unit_price);
        j["custo_rs"] = reais(*line.cost);
        j["custo_centavos"] = *line.cost;
        j["conta_custo"] = line.cost_arithmetic;
    }
    return j;
}

Json list_json(const Job& job, const JobFigures& f) {
    const PurchaseList& list = f.list;
    const auto hundredths = [&](Material m) {
        return number(static_cast<double>(list.line(m).quantity) / 100);
    };
    Json j;
    j["cimento_sacos"] = list.line(Material::cement).quantity;
    j["saco_kg"] = list.bag_kg;
    j["areia_m3"] = hundredths(Material::sand);
    j["areia_latas"] = *list.line(Material::sand).latas;
    j["brita1_m3"] = hundredths(Material::gravel1);
    j["brita1_latas"] = *list.line(Material::gravel1).latas;
    j["brita2_m3"] = hundredths(Material::gravel2);
    j["brita2_latas"] = *list.line(Material::gravel2).latas;
    j["agua_l"] = list.line(Material::water).quantity;
    if (f.cost.total) {
        j["total_rs"] = reais(*f.cost.total);
        j["total_centavos"] = *f.cost.total;
    }
    Json unpriced = Json::array();
    for (const Material m : f.cost.unpriced)
        unpriced.push_back(material_key(m));
    j["sem_preco"] = std::move(unpriced);
    Json lines = Json::array();
    for (const PurchaseLine& line : list.lines)
        lines.push_back(line_json(line, list.bag_kg));
    j["linhas"] = std::move(lines);
    if (f.cost.ready_mixed) {
        Json r;
        r["volume_m3"] = cubic_metres(f.cost.ready_mixed_litres);
        r["preco_m3_rs"] = reais(*job.prices.ready_mixed_m3);
        r["custo_rs"] = reais(*f.cost.ready_mixed);
        r["custo_centavos"] = *f.cost.ready_mixed;
        r["conta"] = f.cost.ready_mixed_arithmetic;
        j["usinado"] = std::move(r);
    }
    if (f.structural) j["nota_estrutural"] = structural_list_note(f);
    return j;
}

Json load_json(const Load& load, int bag_kg) {
    const auto half = [](int64_t halves) { return number(static_cast<double>(halves) / 2); };
    Json j;
    j["sacos"] = number(static_cast<double>(load.half_bags) * 25 / bag_kg);
    j["sacos_50kg"] = half(load.half_bags);
    j["cimento_kg"] = load.half_bags * 25;
    j["cimento"] = cement_text(load.half_bags, bag_kg);
    j["areia_l"] = rounded(load.sand_litres, 3);
    j["areia_padiolas"] = load.sand_boxes ? number(*load.sand_boxes) : Json(nullptr);
    j["areia_latas"] = half(load.sand_half_latas);
    j["brita_l"] = rounded(load.gravel_litres, 3);
    j["brita_padiolas"] = load.gravel_boxes ? number(*load.gravel_boxes) : Json(nullptr);
    j["brita_latas"] = half(load.gravel_half_latas);
    j["agua_l"] = rounded(load.water_litres, 3);
    return j;
}

Json plan_json(const JobFigures& f) {
    const Plan& plan = f.plan;
    Json j;
    switch (plan.kind) {
        case MixerKind::by_hand:
            j["modo"] = "a_mao";
            break;
        case MixerKind::drum:
            j["modo"] = "betoneira_l";
            j["betoneira_l"] = number(plan.drum_litres);
            break;
        case MixerKind::bags_per_load:
            j["modo"] = "betoneira_sacos";
            break;
    }
    j["titulo"] = plan.heading;
    Json mixes = Json::array();
    for (const MixPlan& m : plan.mixes) {
        Json mix;
        mix["traco"] = m.mix;
        mix["volume_m3"] = cubic_metres(m.litres);
        mix["sacos"] = number(static_cast<double>(m.total_half_bags) * 25 / plan.bag_kg);
        mix["sacos_50kg"] = number(static_cast<double>(m.total_half_bags) / 2);
        mix["betonadas"] = m.full_loads + (m.last ? 1 : 0);
        mix["betonadas_cheias"] = m.full_loads;
        mix["cheia"] = load_json(m.full, plan.bag_kg);
        mix["ultima"] = m.last ? load_json(*m.last, plan.bag_kg) : Json(nullptr);
        mix["sobra_m3"] = rounded(m.leftover_m3, 3);
        mix["estrutural"] = m.structural;
        mix["linhas"] = m.lines;
        mixes.push_back(std::move(mix));
    }
    j["tracos"] = std::move(mixes);
    Json left;
    left["sacos_fechados"] = f.cement_left.closed_bags;
    left["meio_saco_aberto"] = f.cement_left.half_bag_open;
    left["texto"] = f.cement_left.text;
    j["cimento_sobra"] = std::move(left);
    return j;
}

Json measures_json(std::span<const Measure> measures) {
    Json list = Json::array();
    for (const Measure& m : measures) {
        Json j;
        j["campo"] = m.field;
        j["rotulo"] = m.label;
        j["unidade"] = unit_text(m.unit);
        list.push_back(std::move(j));
    }
    return list;
}

}  // namespace

std::string figures_json(const Job& job, const JobFigures& f, std::string_view date, int indent) {
    Json j;
    j["nome"] = job.name;
    j["data"] = date;
    j["folga_pct"] = number(job.allowance_pct);
    j["saco_kg"] = job.bag_kg;
    j["volume_m3"] = cubic_metres(f.litres);
    j["pecas"] = pieces_json(job, f);
    Json mixes = Json::array();
    for (const MixTotal& m : f.mixes)
        mixes.push_back(mix_json(m));
    j["tracos"] = std::move(mixes);
    j["compra"] = list_json(job, f);
    j["plano"] = plan_json(f);
    j["avisos"] = f.warnings;
    j["texto"] = share_text(job, f, date);
    return dumped(j, indent);
}

std::string refusal_json(const Refusal& refusal, int indent) {
    Json j;
    j["erro"]["campo"] = refusal.field;
    j["erro"]["mensagem"] = refusal.reason;
    return dumped(j, indent);
}

std::string elements_json(int indent) {
    Json j;
    Json list = Json::array();
    for (const ElementInfo& info : elements()) {
        Json e;
        e["nome"] = info.name;
        e["forma"] = shape_name(info.shape);
        e["estrutural"] = info.structural;
        e["medidas"] = measures_json(info.measures);
        list.push_back(std::move(e));
    }
    j["elementos"] = std::move(list);
    Json shapes = Json::array();
    for (const ShapeKind shape :
         {ShapeKind::box, ShapeKind::cylinder, ShapeKind::stairs, ShapeKind::known_volume}) {
        Json s;
        s["nome"] = shape_name(shape);
        s["medidas"] = measures_json(shape_measures(shape));
        shapes.push_back(std::move(s));
    }
    j["formas"] = std::move(shapes);
    Json limits;
    limits["medida_m_max"] = number(max_length_m);
    limits["obra_m3_max"] = number(max_job_m3);
    limits["quantidade_max"] = max_count;
    limits["betoneira_l_max"] = number(max_drum_litres);
    limits["betoneira_sacos_max"] = max_half_bags_per_load / 2;
    limits["preco_max_rs"] = number(max_price_reais);
    limits["nome_caracteres_max"] = max_name_characters;
    j["limites"] = std::move(limits);
    return dumped(j, indent);
}

}  // namespace job
