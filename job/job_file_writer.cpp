#include "job_file_writer.h"

#include "elements.h"
#include "json_document.h"

namespace job {

namespace {

// A whole value without a fraction (2, not 2.0), as the file's reader
// takes counts; any other value as the library writes it, the shortest
// decimal that reads back as the same double.
Json number(double value) {
    if (value == static_cast<double>(static_cast<int64_t>(value)) && value < 0x1p53 &&
        value > -0x1p53)
        return Json(static_cast<int64_t>(value));
    return Json(value);
}

Json reais(int64_t centavos) {
    if (centavos % 100 == 0) return Json(centavos / 100);
    return Json(static_cast<double>(centavos) / 100);
}

struct ShapeFields {
    Json& piece;
    void operator()(const Box& b) const {
        piece["comprimento_m"] = number(b.length_m);
        piece["largura_m"] = number(b.width_m);
        piece["altura_m"] = number(b.height_m);
    }
    void operator()(const Cylinder& c) const {
        piece["diametro_m"] = number(c.diameter_m);
        piece["altura_m"] = number(c.height_m);
    }
    void operator()(const Stairs& s) const {
        piece["largura_m"] = number(s.width_m);
        piece["degraus"] = s.steps;
        piece["espelho_m"] = number(s.riser_m);
        piece["piso_m"] = number(s.tread_m);
        piece["espessura_m"] = number(s.slab_m);
    }
    void operator()(const KnownVolume& v) const { piece["volume_m3"] = number(v.volume_m3); }
};

}  // namespace

std::string job_file_json(const Job& job, int indent) {
    Json j = Json::object();
    if (!job.name.empty()) j["nome"] = job.name;
    j["folga_pct"] = number(job.allowance_pct);
    j["saco_kg"] = job.bag_kg;
    if (const auto* drum = std::get_if<DrumLitres>(&job.mixer))
        j["betoneira_l"] = number(drum->litres);
    if (const auto* load = std::get_if<HalfBagsPerLoad>(&job.mixer))
        j["betoneira_sacos"] = number(load->half_bags * 25.0 / job.bag_kg);
    const std::pair<const char*, const std::optional<int64_t>*> prices[] = {
        {"cimento_saco", &job.prices.cement_bag},   {"areia_m3", &job.prices.sand_m3},
        {"brita1_m3", &job.prices.gravel1_m3},      {"brita2_m3", &job.prices.gravel2_m3},
        {"usinado_m3", &job.prices.ready_mixed_m3},
    };
    Json given = Json::object();
    for (const auto& [name, price] : prices)
        if (*price) given[name] = reais(**price);
    if (!given.empty()) j["precos"] = std::move(given);
    Json pieces = Json::array();
    for (const Piece& piece : job.pieces) {
        Json p = Json::object();
        if (!piece.name.empty()) p["nome"] = piece.name;
        if (piece.element) p["elemento"] = element_info(*piece.element).name;
        p["traco"] = piece.mix;
        p["forma"] = shape_name(static_cast<ShapeKind>(piece.shape.index()));
        if (piece.count != 1) p["quantidade"] = piece.count;
        std::visit(ShapeFields{p}, piece.shape);
        pieces.push_back(std::move(p));
    }
    j["pecas"] = std::move(pieces);
    return j.dump(indent, ' ', false, Json::error_handler_t::replace) + (indent >= 0 ? "\n" : "");
}

std::string shortest_decimal(double value) {
    return number(value).dump();
}

}  // namespace job
