// Map of this file: the words of a refusal; one value read as a number, a
// whole number or a text; the fields of a piece by its forma; the prices; the
// job's own fields; one field checked alone.
#include "job_file_reader.h"

#include <optional>
#include <string>

#include "elements.h"
#include "job_limits.h"
#include "json_document.h"

namespace job {

namespace {

constexpr const char* missing_reason = "Falta este campo, que é obrigatório.";
constexpr const char* unknown_reason = "Campo desconhecido.";

Refusal refusal(std::string field, std::string reason) {
    return {std::move(field), std::move(reason)};
}

// A number, or why the value is none.
std::optional<Refusal> as_number(const std::string& field, const Json& value, double& out) {
    if (value.is_number()) {
        out = value.get<double>();
        return std::nullopt;
    }
    if (value.is_string())
        return refusal(field,
                       "Deve ser um número, sem aspas e com ponto decimal (2.5), não um "
                       "texto.");
    return refusal(field, "Deve ser um número.");
}

std::optional<Refusal> as_text(const std::string& field, const Json& value, std::string& out) {
    if (!value.is_string()) return refusal(field, "Deve ser um texto, entre aspas.");
    out = value.get<std::string>();
    return std::nullopt;
}

std::string element_names() {
    std::string names;
    for (const ElementInfo& info : elements())
        names += (names.empty() ? "" : ", ") + std::string(info.name);
    return names;
}

std::optional<Refusal> read_element(const std::string& field, const Json& value,
                                    std::optional<Element>& out) {
    std::string name;
    if (auto r = as_text(field, value, name)) return r;
    out = find_element(name);
    if (!out)
        return refusal(field, "Elemento desconhecido. Use um destes: " + element_names() + ".");
    return std::nullopt;
}

std::optional<Refusal> read_shape_name(const std::string& field, const Json& value,
                                       ShapeKind& out) {
    std::string name;
    if (auto r = as_text(field, value, name)) return r;
    if (const auto shape = find_shape(name)) {
        out = *shape;
        return std::nullopt;
    }
    return refusal(field, "A forma deve ser \"caixa\", \"cilindro\", \"escada\" ou \"volume\".");
}

// A measure of a shape, read and checked by its field's name.
std::optional<Refusal> read_measure(const std::string& field, std::string_view name,
                                    const Json& value, double& out) {
    if (auto r = as_number(field, value, out)) return r;
    if (name == "degraus") return check_count(field, out);
    if (name == "volume_m3") return check_known_volume(field, out);
    return check_length(field, out);
}

bool is_measure_of(ShapeKind shape, std::string_view name) {
    for (const Measure& m : shape_measures(shape))
        if (m.field == name) return true;
    return false;
}

bool is_any_measure(std::string_view name) {
    for (const ShapeKind shape :
         {ShapeKind::box, ShapeKind::cylinder, ShapeKind::stairs, ShapeKind::known_volume})
        if (is_measure_of(shape, name)) return true;
    return false;
}

std::optional<Refusal> read_piece(const std::string& at, const Json& value, Piece& piece) {
    if (!value.is_object()) return refusal(at, "Cada peça deve ser um objeto { ... }.");
    const std::string prefix = at + ".";
    ShapeKind kind{};
    const auto forma = value.find("forma");
    if (forma == value.end()) return refusal(prefix + "forma", missing_reason);
    if (auto r = read_shape_name(prefix + "forma", *forma, kind)) return r;

    const auto measures = shape_measures(kind);
    double measure[5] = {};
    bool given[5] = {};
    bool mix_given = false;
    for (const auto& [name, field_value] : value.items()) {
        const std::string field = prefix + name;
        double number = 0;
        if (name == "nome") {
            if (auto r = as_text(field, field_value, piece.name)) return r;
            if (auto r = check_name(field, piece.name)) return r;
        } else if (name == "elemento") {
            if (auto r = read_element(field, field_value, piece.element)) return r;
        } else if (name == "traco") {
            if (auto r = as_number(field, field_value, number)) return r;
            if (auto r = check_mix(field, number)) return r;
            piece.mix = static_cast<int>(number);
            mix_given = true;
        } else if (name == "forma") {
            continue;
        } else if (name == "quantidade") {
            if (auto r = as_number(field, field_value, number)) return r;
            if (auto r = check_count(field, number)) return r;
            piece.count = static_cast<int>(number);
        } else if (is_measure_of(kind, name)) {
            std::size_t k = 0;
            while (measures[k].field != name)
                ++k;
            if (auto r = read_measure(field, name, field_value, measure[k])) return r;
            given[k] = true;
        } else if (is_any_measure(name)) {
            return refusal(field,
                           "A forma \"" + std::string(shape_name(kind)) + "\" não usa este campo.");
        } else {
            return refusal(field, unknown_reason);
        }
    }
    if (!mix_given) return refusal(prefix + "traco", missing_reason);
    for (std::size_t k = 0; k < measures.size(); ++k)
        if (!given[k]) return refusal(prefix + std::string(measures[k].field), missing_reason);
    if (piece.element) {
        if (auto r = check_element_shape(prefix + "forma", *piece.element, kind)) return r;
    }
    piece.shape = shape_from(kind, measure);
    return std::nullopt;
}

std::optional<Refusal> read_pieces(const Json& value, std::vector<Piece>& pieces) {
    if (!value.is_array()) return refusal("pecas", "Deve ser uma lista [ ... ] de peças.");
    if (value.empty()) return refusal("pecas", "A obra precisa de ao menos uma peça.");
    for (std::size_t k = 0; k < value.size(); ++k) {
        Piece piece;
        if (auto r = read_piece("pecas[" + std::to_string(k) + "]", value[k], piece)) return r;
        pieces.push_back(std::move(piece));
    }
    return std::nullopt;
}

struct PriceField {
    const char* name;
    std::optional<int64_t> Prices::*price;
};
constexpr PriceField price_fields[] = {
    {"cimento_saco", &Prices::cement_bag},   {"areia_m3", &Prices::sand_m3},
    {"brita1_m3", &Prices::gravel1_m3},      {"brita2_m3", &Prices::gravel2_m3},
    {"usinado_m3", &Prices::ready_mixed_m3},
};

std::optional<Refusal> read_price(const std::string& field, const Json& value, int64_t& out) {
    double reais = 0;
    if (auto r = as_number(field, value, reais)) return r;
    if (auto r = check_price(field, reais)) return r;
    out = centavos_of(reais);
    return std::nullopt;
}

std::optional<Refusal> read_prices(const Json& value, Prices& prices) {
    if (!value.is_object()) return refusal("precos", "Deve ser um objeto { ... } de preços.");
    for (const auto& [name, field_value] : value.items()) {
        const std::string field = "precos." + name;
        const PriceField* known = nullptr;
        for (const PriceField& p : price_fields)
            if (name == p.name) known = &p;
        if (known == nullptr) return refusal(field, unknown_reason);
        int64_t centavos = 0;
        if (auto r = read_price(field, field_value, centavos)) return r;
        prices.*(known->price) = centavos;
    }
    return std::nullopt;
}

// The job's own fields; the mixer's load is checked once the bag is known.
std::optional<Refusal> read_fields(const Json& root, Job& job) {
    std::optional<double> drum;
    std::optional<double> bags_per_load;
    bool pieces_given = false;
    for (const auto& [name, value] : root.items()) {
        double number = 0;
        if (name == "nome") {
            if (auto r = as_text(name, value, job.name)) return r;
            if (auto r = check_name(name, job.name)) return r;
        } else if (name == "folga_pct") {
            if (auto r = as_number(name, value, number)) return r;
            if (auto r = check_allowance(name, number)) return r;
            job.allowance_pct = number;
        } else if (name == "saco_kg") {
            if (auto r = as_number(name, value, number)) return r;
            if (auto r = check_bag_kg(name, number)) return r;
            job.bag_kg = static_cast<int>(number);
        } else if (name == "betoneira_l") {
            if (auto r = as_number(name, value, number)) return r;
            if (auto r = check_drum_litres(name, number)) return r;
            drum = number;
        } else if (name == "betoneira_sacos") {
            if (auto r = as_number(name, value, number)) return r;
            bags_per_load = number;
        } else if (name == "precos") {
            if (auto r = read_prices(value, job.prices)) return r;
        } else if (name == "pecas") {
            if (auto r = read_pieces(value, job.pieces)) return r;
            pieces_given = true;
        } else {
            return refusal(name, unknown_reason);
        }
    }
    if (drum && bags_per_load)
        return refusal("betoneira_sacos",
                       "Dê o tamanho da betoneira (betoneira_l) ou os sacos "
                       "por betonada (betoneira_sacos), não os dois.");
    if (bags_per_load) {
        if (auto r = check_bags_per_load("betoneira_sacos", *bags_per_load, job.bag_kg)) return r;
        job.mixer = HalfBagsPerLoad{half_bags_of(*bags_per_load, job.bag_kg)};
    }
    if (drum) job.mixer = DrumLitres{*drum};
    if (!pieces_given) return refusal("pecas", missing_reason);
    return std::nullopt;
}

// The last name of a field's path: "diametro_m" of "pecas[0].diametro_m".
std::string_view last_name(std::string_view field) {
    const std::size_t dot = field.rfind('.');
    return dot == std::string_view::npos ? field : field.substr(dot + 1);
}

}  // namespace

std::variant<Job, Refusal> read_job(std::string_view json_text) {
    JsonParse parsed = parse_json(json_text);
    if (!parsed.ok) return refusal(parsed.field, parsed.reason);
    if (!parsed.root.is_object())
        return refusal("", "O arquivo deve ser um objeto JSON: { \"pecas\": [ ... ] }.");
    Job job;
    if (auto r = read_fields(parsed.root, job)) return *r;
    return job;
}

std::optional<Refusal> check_job_field(std::string_view field, std::string_view value_json,
                                       int bag_kg) {
    const std::string path(field);
    JsonParse parsed = parse_json(value_json);
    if (!parsed.ok) return refusal(path, parsed.reason);
    const Json& value = parsed.root;
    const std::string_view name = last_name(field);
    const bool in_piece = field.starts_with("pecas[");
    const bool in_prices = field.starts_with("precos.");
    double number = 0;
    std::string text;
    if (in_prices) {
        for (const PriceField& p : price_fields) {
            if (name == p.name) {
                int64_t centavos = 0;
                return read_price(path, value, centavos);
            }
        }
        return refusal(path, unknown_reason);
    }
    if (name == "nome") {
        if (auto r = as_text(path, value, text)) return r;
        return check_name(path, text);
    }
    if (in_piece) {
        if (name == "elemento") {
            std::optional<Element> element;
            return read_element(path, value, element);
        }
        if (name == "forma") {
            ShapeKind kind{};
            return read_shape_name(path, value, kind);
        }
        if (auto r = as_number(path, value, number)) return r;
        if (name == "traco") return check_mix(path, number);
        if (name == "quantidade") return check_count(path, number);
        if (is_any_measure(name)) return read_measure(path, name, value, number);
        return refusal(path, unknown_reason);
    }
    if (name != "folga_pct" && name != "saco_kg" && name != "betoneira_l" &&
        name != "betoneira_sacos")
        return refusal(path, unknown_reason);
    if (auto r = as_number(path, value, number)) return r;
    if (name == "folga_pct") return check_allowance(path, number);
    if (name == "saco_kg") return check_bag_kg(path, number);
    if (name == "betoneira_l") return check_drum_litres(path, number);
    return check_bags_per_load(path, number, bag_kg);
}

}  // namespace job
