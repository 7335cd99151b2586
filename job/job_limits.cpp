#include "job_limits.h"

#include <cmath>

#include "notation.h"
#include "piece_volume.h"
#include "rounding.h"

namespace job {

namespace {

Check refused(std::string_view field, std::string reason) {
    return Refusal{std::string(field), std::move(reason)};
}

bool within(double value, double low, double high) {
    return std::isfinite(value) && value >= low && value <= high;
}

// A count is whole as written: 2 or 2.0, never 2.0000001.
bool exactly_whole(double value) {
    return value == std::floor(value);
}

// The characters of UTF-8 text: every byte that starts one.
std::size_t characters(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

bool has_control_character(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

std::string piece_field(std::size_t index, std::string_view name) {
    return "pecas[" + std::to_string(index) + "]." + std::string(name);
}

Check check_shape(std::size_t index, const Box& b) {
    if (auto r = check_length(piece_field(index, "comprimento_m"), b.length_m)) return r;
    if (auto r = check_length(piece_field(index, "largura_m"), b.width_m)) return r;
    return check_length(piece_field(index, "altura_m"), b.height_m);
}

Check check_shape(std::size_t index, const Cylinder& c) {
    if (auto r = check_length(piece_field(index, "diametro_m"), c.diameter_m)) return r;
    return check_length(piece_field(index, "altura_m"), c.height_m);
}

Check check_shape(std::size_t index, const Stairs& s) {
    if (auto r = check_length(piece_field(index, "largura_m"), s.width_m)) return r;
    if (auto r = check_count(piece_field(index, "degraus"), s.steps)) return r;
    if (auto r = check_length(piece_field(index, "espelho_m"), s.riser_m)) return r;
    if (auto r = check_length(piece_field(index, "piso_m"), s.tread_m)) return r;
    return check_length(piece_field(index, "espessura_m"), s.slab_m);
}

Check check_shape(std::size_t index, const KnownVolume& v) {
    return check_known_volume(piece_field(index, "volume_m3"), v.volume_m3);
}

ShapeKind kind_of(const Shape& shape) {
    return static_cast<ShapeKind>(shape.index());
}

Check check_piece(std::size_t index, const Piece& piece) {
    if (auto r = check_name(piece_field(index, "nome"), piece.name)) return r;
    if (auto r = check_mix(piece_field(index, "traco"), piece.mix)) return r;
    if (piece.element) {
        if (auto r = check_element_shape(piece_field(index, "forma"), *piece.element,
                                         kind_of(piece.shape)))
            return r;
    }
    if (auto r = check_count(piece_field(index, "quantidade"), piece.count)) return r;
    return std::visit([&](const auto& s) { return check_shape(index, s); }, piece.shape);
}

Check check_prices(const Prices& p) {
    const std::pair<const char*, const std::optional<int64_t>*> prices[] = {
        {"precos.cimento_saco", &p.cement_bag},   {"precos.areia_m3", &p.sand_m3},
        {"precos.brita1_m3", &p.gravel1_m3},      {"precos.brita2_m3", &p.gravel2_m3},
        {"precos.usinado_m3", &p.ready_mixed_m3},
    };
    for (const auto& [field, price] : prices) {
        if (*price && (**price < 0 || **price > static_cast<int64_t>(max_price_reais) * 100))
            return check_price(field, static_cast<double>(**price) / 100);
    }
    return std::nullopt;
}

Check check_mixer(const Job& job) {
    if (const auto* drum = std::get_if<DrumLitres>(&job.mixer))
        return check_drum_litres("betoneira_l", drum->litres);
    if (const auto* load = std::get_if<HalfBagsPerLoad>(&job.mixer)) {
        const double bags = load->half_bags * 25.0 / job.bag_kg;
        return check_bags_per_load("betoneira_sacos", bags, job.bag_kg);
    }
    return std::nullopt;
}

}  // namespace

Check check_length(std::string_view field, double metres) {
    if (within(metres, 0, max_length_m) && metres > 0) return std::nullopt;
    return refused(field, "A medida, em metros, deve ser maior que 0 e no máximo 1.000.");
}

Check check_known_volume(std::string_view field, double cubic_metres) {
    if (within(cubic_metres, 0, max_job_m3) && cubic_metres > 0) return std::nullopt;
    return refused(field, "O volume, em m³, deve ser maior que 0 e no máximo 10.000.");
}

Check check_count(std::string_view field, double count) {
    if (within(count, 1, max_count) && exactly_whole(count)) return std::nullopt;
    return refused(field, "Deve ser um número inteiro de 1 a 10.000.");
}

Check check_mix(std::string_view field, double mix) {
    if (within(mix, 1, 5) && exactly_whole(mix)) return std::nullopt;
    return refused(field, "O traço deve ser 1, 2, 3, 4 ou 5.");
}

Check check_bag_kg(std::string_view field, double kilograms) {
    if (kilograms == 25 || kilograms == 50) return std::nullopt;
    return refused(field, "O saco de cimento deve ser de 25 ou de 50 kg.");
}

Check check_allowance(std::string_view field, double percent) {
    if (within(percent, 0, 100)) return std::nullopt;
    return refused(field, "A folga vai de 0 a 100 %.");
}

Check check_price(std::string_view field, double reais) {
    if (within(reais, 0, max_price_reais) && is_whole(reais * 100)) return std::nullopt;
    return refused(field,
                   "O preço, em reais, deve ir de 0 a 1.000.000, com no máximo dois decimais "
                   "(centavos).");
}

int64_t centavos_of(double reais) {
    return std::llround(reais * 100);
}

Check check_drum_litres(std::string_view field, double litres) {
    if (within(litres, 0, max_drum_litres) && litres > 0) return std::nullopt;
    return refused(field,
                   "O tamanho da betoneira, em litros, deve ser maior que 0 e no máximo "
                   "10.000.");
}

Check check_bags_per_load(std::string_view field, double bags, int bag_kg) {
    const double halves = bags * bag_kg / 25.0;
    if (within(halves, 1, max_half_bags_per_load) && exactly_whole(halves)) return std::nullopt;
    if (bag_kg == 25)
        return refused(field,
                       "Com sacos de 25 kg, a betonada leva um número inteiro de sacos, "
                       "de 1 a 20.");
    return refused(field,
                   "A betonada leva sacos inteiros ou meios sacos (0,5; 1; 1,5; ...), de "
                   "0,5 a 10.");
}

int half_bags_of(double bags, int bag_kg) {
    return static_cast<int>(std::lround(bags * bag_kg / 25.0));
}

Check check_name(std::string_view field, std::string_view name) {
    if (characters(name) <= max_name_characters && !has_control_character(name))
        return std::nullopt;
    return refused(field, "O nome deve ter no máximo 200 caracteres, numa linha só.");
}

Check check_element_shape(std::string_view field, Element element, ShapeKind shape) {
    const ElementInfo& info = element_info(element);
    if (shape == info.shape || shape == ShapeKind::known_volume) return std::nullopt;
    return refused(field, "Um elemento \"" + std::string(info.name) + "\" tem a forma \"" +
                              std::string(shape_name(info.shape)) +
                              "\" (ou \"volume\", com o volume conhecido).");
}

Check check_job_volume(std::string_view field, double cubic_metres) {
    if (cubic_metres <= max_job_m3) return std::nullopt;
    // Near the limit the sum is counted in litres, as every rounding counts
    // its steps: pieces that add up to 10.000 m³ as decimals are within it
    // (binary fractions may put their sum a hair above), and one over it says
    // by how many litres.
    const bool near = cubic_metres < 2 * max_job_m3;
    const int64_t litres = near ? litres_up(cubic_metres) : 0;
    if (near && litres <= static_cast<int64_t>(max_job_m3) * 1000) return std::nullopt;
    const std::string sum = near ? litres_as_m3_text(litres) : decimal_text(cubic_metres, 3);
    return refused(field, "A obra soma " + sum + " m³; o limite é de 10.000 m³.");
}

Check check_job(const Job& job) {
    if (auto r = check_name("nome", job.name)) return r;
    if (auto r = check_allowance("folga_pct", job.allowance_pct)) return r;
    if (auto r = check_bag_kg("saco_kg", job.bag_kg)) return r;
    if (auto r = check_mixer(job)) return r;
    if (auto r = check_prices(job.prices)) return r;
    if (job.pieces.empty()) return refused("pecas", "A obra precisa de ao menos uma peça.");
    double total = 0;
    for (std::size_t k = 0; k < job.pieces.size(); ++k) {
        if (auto r = check_piece(k, job.pieces[k])) return r;
        total += piece_volume(job.pieces[k]);
    }
    return check_job_volume("pecas", total);
}

}  // namespace job
