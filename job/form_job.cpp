// Map of this file: a field's path; the refusals, one a field; one number
// read and checked; a piece; the job's own fields; the job back to fields.
#include "form_job.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include "elements.h"
#include "job_limits.h"

namespace job {

namespace {

constexpr const char* unknown_reason = "Campo desconhecido.";

// "pecas[12].altura_m" is piece 12's "altura_m"; any other path is the job's.
struct Path {
    std::optional<std::size_t> piece;
    std::string_view name;
};

Path path_of(std::string_view field) {
    constexpr std::string_view prefix = "pecas[";
    if (!field.starts_with(prefix)) return {std::nullopt, field};
    const std::size_t close = field.find("].", prefix.size());
    if (close == std::string_view::npos) return {std::nullopt, field};
    const std::string_view digits = field.substr(prefix.size(), close - prefix.size());
    std::size_t index = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty() ||
        (digits.size() > 1 && digits.front() == '0'))
        return {std::nullopt, field};
    return {index, field.substr(close + 2)};
}

std::string piece_field(std::size_t index, std::string_view name) {
    return "pecas[" + std::to_string(index) + "]." + std::string(name);
}

class Reader {
  public:
    explicit Reader(FormJob& out) : out_(out) {}

    // The first refusal of a field is the one it shows.
    void refuse(std::string field, std::string reason) {
        for (const Refusal& r : out_.refusals)
            if (r.field == field) return;
        out_.refusals.push_back({std::move(field), std::move(reason)});
    }
    void refuse(Check check) {
        if (check) refuse(std::move(check->field), std::move(check->reason));
    }

    // The number a field holds, checked by `check` (a job_limits check).
    template <class CheckFn>
    std::optional<double> number(const std::string& field, std::string_view text, TypedKind kind,
                                 CheckFn check) {
        const TypedNumber n = read_typed_number(text, kind);
        if (!n.read) {
            if (n.too_long) out_.too_long.push_back(field);
            refuse(field, n.refusal);
            return std::nullopt;
        }
        if (Check r = check(field, n.value)) {
            refuse(std::move(r));
            return std::nullopt;
        }
        return n.value;
    }

    // A name is refused for its length or for a line break in it, which a
    // field of one line is only given by a paste.
    bool name(const std::string& field, const std::string& text) {
        if (Check r = check_name(field, text)) {
            out_.too_long.push_back(field);
            refuse(std::move(r));
            return false;
        }
        return true;
    }

    bool refused() const { return !out_.refusals.empty(); }

  private:
    FormJob& out_;
};

std::array<double, 5> measures_of(const Shape& shape) {
    struct Values {
        std::array<double, 5> operator()(const Box& b) const {
            return {b.length_m, b.width_m, b.height_m};
        }
        std::array<double, 5> operator()(const Cylinder& c) const {
            return {c.diameter_m, c.height_m};
        }
        std::array<double, 5> operator()(const Stairs& s) const {
            return {s.width_m, static_cast<double>(s.steps), s.riser_m, s.tread_m, s.slab_m};
        }
        std::array<double, 5> operator()(const KnownVolume& v) const { return {v.volume_m3}; }
    };
    return std::visit(Values{}, shape);
}

bool is_any_measure(std::string_view name) {
    for (const ShapeKind shape :
         {ShapeKind::box, ShapeKind::cylinder, ShapeKind::stairs, ShapeKind::known_volume})
        for (const Measure& m : shape_measures(shape))
            if (m.field == name) return true;
    return false;
}

Check measure_check(std::string_view name, std::string_view field, double value) {
    if (name == "degraus") return check_count(field, value);
    if (name == "volume_m3") return check_known_volume(field, value);
    return check_length(field, value);
}

const FormField* find(const std::vector<const FormField*>& fields, std::string_view name) {
    for (const FormField* f : fields)
        if (path_of(f->field).name == name) return f;
    return nullptr;
}

// One piece from its fields; none when one of them is refused.
std::optional<Piece> read_piece(Reader& reader, std::size_t index,
                                const std::vector<const FormField*>& fields) {
    Piece piece;
    bool good = true;
    const auto text_of = [&](std::string_view name) {
        const FormField* f = find(fields, name);
        return f ? std::string_view(f->text) : std::string_view();
    };
    const std::string element_field = piece_field(index, "elemento");
    if (const std::string_view element = trimmed(text_of("elemento")); !element.empty()) {
        piece.element = find_element(element);
        if (!piece.element) {
            reader.refuse(element_field, "Elemento desconhecido.");
            good = false;
        }
    }
    const std::optional<ShapeKind> kind = find_shape(trimmed(text_of("forma")));
    if (!kind) {
        reader.refuse(element_field, "Escolha o elemento da peça (ou só a sua forma).");
        good = false;
    }
    piece.name = std::string(trimmed(text_of("nome")));
    if (!reader.name(piece_field(index, "nome"), piece.name)) good = false;
    const std::string mix_field = piece_field(index, "traco");
    if (trimmed(text_of("traco")).empty()) {
        reader.refuse(mix_field, "Escolha o traço.");
        good = false;
    } else if (const auto mix =
                   reader.number(mix_field, text_of("traco"), TypedKind::whole, check_mix)) {
        piece.mix = static_cast<int>(*mix);
    } else {
        good = false;
    }
    const std::string count_field = piece_field(index, "quantidade");
    if (const auto count =
            reader.number(count_field, text_of("quantidade"), TypedKind::whole, check_count))
        piece.count = static_cast<int>(*count);
    else
        good = false;
    for (const FormField* f : fields) {
        const std::string_view name = path_of(f->field).name;
        if (name == "nome" || name == "elemento" || name == "forma" || name == "traco" ||
            name == "quantidade")
            continue;
        if (!is_any_measure(name)) {
            reader.refuse(f->field, unknown_reason);
            good = false;
        } else if (kind) {
            bool of_shape = false;
            for (const Measure& m : shape_measures(*kind))
                of_shape = of_shape || m.field == name;
            if (!of_shape) {
                reader.refuse(f->field, "A forma \"" + std::string(shape_name(*kind)) +
                                            "\" não usa este campo.");
                good = false;
            }
        }
    }
    if (!kind) return std::nullopt;
    if (piece.element) {
        if (Check r = check_element_shape(piece_field(index, "forma"), *piece.element, *kind)) {
            reader.refuse(element_field, r->reason);
            return std::nullopt;
        }
    }
    std::array<double, 5> values{};
    const auto measures = shape_measures(*kind);
    for (std::size_t k = 0; k < measures.size(); ++k) {
        const std::string_view name = measures[k].field;
        const std::string field = piece_field(index, name);
        const auto check = [name](std::string_view f, double v) {
            return measure_check(name, f, v);
        };
        const auto value =
            reader.number(field, text_of(name), measure_kind(piece.element, *kind, name), check);
        if (value)
            values[k] = *value;
        else
            good = false;
    }
    if (!good) return std::nullopt;
    piece.shape = shape_from(*kind, values);
    return piece;
}

// The job's own fields; false when one is refused.
bool read_job_fields(Reader& reader, const std::vector<const FormField*>& fields, Job& job) {
    const auto field_named = [&](std::string_view name) -> const FormField* {
        for (const FormField* f : fields)
            if (f->field == name) return f;
        return nullptr;
    };
    bool good = true;
    if (const FormField* bag = field_named("saco_kg")) {
        if (const auto kg = reader.number(bag->field, bag->text, TypedKind::whole, check_bag_kg))
            job.bag_kg = static_cast<int>(*kg);
        else
            good = false;
    }
    const FormField* drum = field_named("betoneira_l");
    const FormField* load = field_named("betoneira_sacos");
    for (const FormField* f : fields) {
        const std::string& name = f->field;
        if (name == "nome") {
            job.name = std::string(trimmed(f->text));
            if (!reader.name(name, job.name)) good = false;
        } else if (name == "folga_pct") {
            if (const auto pct = reader.number(name, f->text, TypedKind::percent, check_allowance))
                job.allowance_pct = *pct;
            else
                good = false;
        } else if (name.starts_with("precos.")) {
            constexpr std::pair<std::string_view, std::optional<int64_t> Prices::*> prices[] = {
                {"precos.cimento_saco", &Prices::cement_bag},
                {"precos.areia_m3", &Prices::sand_m3},
                {"precos.brita1_m3", &Prices::gravel1_m3},
                {"precos.brita2_m3", &Prices::gravel2_m3},
                {"precos.usinado_m3", &Prices::ready_mixed_m3},
            };
            const auto known = std::find_if(std::begin(prices), std::end(prices),
                                            [&](const auto& p) { return p.first == name; });
            if (known == std::end(prices)) {
                reader.refuse(name, unknown_reason);
                good = false;
            } else if (!trimmed(f->text).empty()) {
                if (const auto reais = reader.number(name, f->text, TypedKind::reais, check_price))
                    job.prices.*(known->second) = centavos_of(*reais);
                else
                    good = false;
            }
        } else if (name != "saco_kg" && name != "betoneira_l" && name != "betoneira_sacos") {
            reader.refuse(name, unknown_reason);
            good = false;
        }
    }
    if (drum && load) {
        reader.refuse("betoneira_sacos",
                      "Dê o tamanho da betoneira (betoneira_l) ou os sacos por betonada "
                      "(betoneira_sacos), não os dois.");
        return false;
    }
    if (drum) {
        if (const auto litres =
                reader.number(drum->field, drum->text, TypedKind::litres, check_drum_litres))
            job.mixer = DrumLitres{*litres};
        else
            good = false;
    }
    if (load) {
        const int bag_kg = job.bag_kg;
        const auto check = [bag_kg](std::string_view f, double bags) {
            return check_bags_per_load(f, bags, bag_kg);
        };
        if (const auto bags = reader.number(load->field, load->text, TypedKind::bags, check))
            job.mixer = HalfBagsPerLoad{half_bags_of(*bags, job.bag_kg)};
        else
            good = false;
    }
    return good;
}

// "1303,90": centavos as a price is typed, without a thousands point.
std::string price_text(int64_t centavos) {
    std::string cents = std::to_string(centavos % 100);
    return std::to_string(centavos / 100) + "," + std::string(2 - cents.size(), '0') + cents;
}

}  // namespace

TypedKind measure_kind(std::optional<Element> element, ShapeKind shape, std::string_view measure) {
    std::span<const Measure> measures = shape_measures(shape);
    if (element && element_info(*element).shape == shape)
        measures = element_info(*element).measures;
    for (const Measure& m : measures) {
        if (m.field != measure) continue;
        switch (m.unit) {
            case Unit::m:
                return TypedKind::metres;
            case Unit::cm:
                return TypedKind::centimetres;
            case Unit::m3:
                return TypedKind::cubic_metres;
            case Unit::count:
                return TypedKind::whole;
        }
    }
    return TypedKind::metres;
}

FormJob read_form_job(std::span<const FormField> fields) {
    FormJob out;
    Reader reader(out);
    std::vector<const FormField*> own;
    std::vector<std::vector<const FormField*>> pieces;
    for (const FormField& f : fields) {
        const Path path = path_of(f.field);
        if (!path.piece) {
            own.push_back(&f);
            continue;
        }
        // A form never has thousands of pieces: past the job file's count, a
        // piece's number is refused rather than made room for.
        if (*path.piece >= static_cast<std::size_t>(max_count)) {
            reader.refuse(f.field, unknown_reason);
            continue;
        }
        if (*path.piece >= pieces.size()) pieces.resize(*path.piece + 1);
        pieces[*path.piece].push_back(&f);
    }
    Job& job = out.job;
    bool good = read_job_fields(reader, own, job);
    if (pieces.empty()) {
        reader.refuse("pecas", "A obra precisa de ao menos uma peça.");
        good = false;
    }
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (pieces[k].empty()) {
            reader.refuse(piece_field(k, "forma"), "Falta esta peça.");
            good = false;
            continue;
        }
        if (auto piece = read_piece(reader, k, pieces[k]))
            job.pieces.push_back(std::move(*piece));
        else
            good = false;
    }
    if (good && !reader.refused()) reader.refuse(check_job(job));
    return out;
}

std::vector<FormField> form_fields(const Job& job, DecimalWriter decimal) {
    std::vector<FormField> fields;
    const auto add = [&](std::string field, std::string text) {
        fields.push_back({std::move(field), std::move(text)});
    };
    add("nome", job.name);
    add("folga_pct", typed_text(decimal(job.allowance_pct), TypedKind::percent));
    add("saco_kg", std::to_string(job.bag_kg));
    if (const auto* drum = std::get_if<DrumLitres>(&job.mixer))
        add("betoneira_l", typed_text(decimal(drum->litres), TypedKind::litres));
    if (const auto* load = std::get_if<HalfBagsPerLoad>(&job.mixer))
        add("betoneira_sacos",
            typed_text(decimal(load->half_bags * 25.0 / job.bag_kg), TypedKind::bags));
    const std::pair<const char*, const std::optional<int64_t>*> prices[] = {
        {"precos.cimento_saco", &job.prices.cement_bag},
        {"precos.areia_m3", &job.prices.sand_m3},
        {"precos.brita1_m3", &job.prices.gravel1_m3},
        {"precos.brita2_m3", &job.prices.gravel2_m3},
        {"precos.usinado_m3", &job.prices.ready_mixed_m3},
    };
    for (const auto& [field, price] : prices)
        if (*price) add(field, price_text(**price));
    for (std::size_t k = 0; k < job.pieces.size(); ++k) {
        const Piece& piece = job.pieces[k];
        const auto kind = static_cast<ShapeKind>(piece.shape.index());
        add(piece_field(k, "nome"), piece.name);
        add(piece_field(k, "elemento"),
            piece.element ? std::string(element_info(*piece.element).name) : std::string());
        add(piece_field(k, "forma"), std::string(shape_name(kind)));
        add(piece_field(k, "traco"), std::to_string(piece.mix));
        add(piece_field(k, "quantidade"), std::to_string(piece.count));
        const auto measures = shape_measures(kind);
        const std::array<double, 5> values = measures_of(piece.shape);
        for (std::size_t m = 0; m < measures.size(); ++m) {
            const std::string_view name = measures[m].field;
            add(piece_field(k, name),
                typed_text(decimal(values[m]), measure_kind(piece.element, kind, name)));
        }
    }
    return fields;
}

}  // namespace job
