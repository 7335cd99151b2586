#include "elements.h"

#include <iterator>

namespace job {

namespace {

// The measures as each kind of element is measured on site: a slab's
// thickness in centimetres, a footing's sides and height in centimetres, a
// column's section in centimetres and its height in metres, a beam's section
// in centimetres and its length in metres.
constexpr Measure floor_measures[] = {
    {"comprimento_m", "Comprimento", Unit::m},
    {"largura_m", "Largura", Unit::m},
    {"altura_m", "Espessura", Unit::cm},
};
constexpr Measure footing_measures[] = {
    {"comprimento_m", "Comprimento", Unit::cm},
    {"largura_m", "Largura", Unit::cm},
    {"altura_m", "Altura", Unit::cm},
};
constexpr Measure column_measures[] = {
    {"comprimento_m", "Lado maior da seção", Unit::cm},
    {"largura_m", "Lado menor da seção", Unit::cm},
    {"altura_m", "Altura", Unit::m},
};
constexpr Measure beam_measures[] = {
    {"comprimento_m", "Comprimento", Unit::m},
    {"largura_m", "Largura da seção", Unit::cm},
    {"altura_m", "Altura da seção", Unit::cm},
};
constexpr Measure pile_measures[] = {
    {"diametro_m", "Diâmetro", Unit::cm},
    {"altura_m", "Profundidade", Unit::m},
};
constexpr Measure round_column_measures[] = {
    {"diametro_m", "Diâmetro", Unit::cm},
    {"altura_m", "Altura", Unit::m},
};
constexpr Measure stairs_measures[] = {
    {"largura_m", "Largura", Unit::m},
    {"degraus", "Degraus", Unit::count},
    {"espelho_m", "Espelho (altura do degrau)", Unit::cm},
    {"piso_m", "Piso (profundidade do degrau)", Unit::cm},
    {"espessura_m", "Espessura da laje", Unit::cm},
};
constexpr Measure volume_measures[] = {
    {"volume_m3", "Volume", Unit::m3},
};

// A piece given by its shape alone: every length in metres.
constexpr Measure box_measures[] = {
    {"comprimento_m", "Comprimento", Unit::m},
    {"largura_m", "Largura", Unit::m},
    {"altura_m", "Altura", Unit::m},
};
constexpr Measure cylinder_measures[] = {
    {"diametro_m", "Diâmetro", Unit::m},
    {"altura_m", "Altura", Unit::m},
};
constexpr Measure stairs_in_metres[] = {
    {"largura_m", "Largura", Unit::m},
    {"degraus", "Degraus", Unit::count},
    {"espelho_m", "Espelho (altura do degrau)", Unit::m},
    {"piso_m", "Piso (profundidade do degrau)", Unit::m},
    {"espessura_m", "Espessura da laje", Unit::m},
};

using enum Element;
using enum ShapeKind;

constexpr bool load_bearing = true;
constexpr bool no_load = false;

constexpr ElementInfo table[] = {
    {laje, "laje", box, load_bearing, floor_measures},
    {piso, "piso", box, no_load, floor_measures},
    {calcada, "calçada", box, no_load, floor_measures},
    {contrapiso, "contrapiso", box, no_load, floor_measures},
    {lastro, "lastro", box, no_load, floor_measures},
    {radier, "radier", box, load_bearing, floor_measures},
    {sapata, "sapata", box, load_bearing, footing_measures},
    {bloco, "bloco", box, load_bearing, footing_measures},
    {base, "base", box, no_load, footing_measures},
    {pilar_retangular, "pilar retangular", box, load_bearing, column_measures},
    {viga, "viga", box, load_bearing, beam_measures},
    {viga_baldrame, "viga baldrame", box, load_bearing, beam_measures},
    {sapata_corrida, "sapata corrida", box, load_bearing, beam_measures},
    {estaca, "estaca", cylinder, load_bearing, pile_measures},
    {broca, "broca", cylinder, load_bearing, pile_measures},
    {pilar_redondo, "pilar redondo", cylinder, load_bearing, round_column_measures},
    {base_de_mourao, "base de mourão", cylinder, no_load, pile_measures},
    {escada, "escada", stairs, load_bearing, stairs_measures},
    {volume_conhecido, "volume conhecido", known_volume, no_load, volume_measures},
};

// The table is in the enumeration's order, so an element is its own index.
constexpr bool table_in_order() {
    for (std::size_t k = 0; k < std::size(table); ++k)
        if (static_cast<std::size_t>(table[k].element) != k) return false;
    return true;
}
static_assert(table_in_order());

// One letter of a name, lower case and without its accent: the Latin-1
// letters of Portuguese, as UTF-8 writes them (0xC3 and one byte).
char folded_accent(unsigned char second) {
    const unsigned char lower = second | 0x20;  // 0x80..0x9F are the capitals
    if (lower >= 0xA0 && lower <= 0xA5) return 'a';
    if (lower == 0xA7) return 'c';
    if (lower >= 0xA8 && lower <= 0xAB) return 'e';
    if (lower >= 0xAC && lower <= 0xAF) return 'i';
    if (lower >= 0xB2 && lower <= 0xB6) return 'o';
    if (lower >= 0xB9 && lower <= 0xBC) return 'u';
    return 0;
}

std::string folded(std::string_view name) {
    std::string out;
    for (std::size_t k = 0; k < name.size(); ++k) {
        const auto c = static_cast<unsigned char>(name[k]);
        if (c == 0xC3 && k + 1 < name.size()) {
            if (const char letter = folded_accent(static_cast<unsigned char>(name[k + 1]))) {
                out += letter;
                ++k;
                continue;
            }
        }
        out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    }
    return out;
}

constexpr std::string_view shape_names[] = {"caixa", "cilindro", "escada", "volume"};

}  // namespace

std::span<const ElementInfo> elements() {
    return table;
}

const ElementInfo& element_info(Element element) {
    return table[static_cast<std::size_t>(element)];
}

std::optional<Element> find_element(std::string_view name) {
    const std::string wanted = folded(name);
    for (const ElementInfo& info : table)
        if (folded(info.name) == wanted) return info.element;
    return std::nullopt;
}

std::string_view shape_name(ShapeKind shape) {
    return shape_names[static_cast<std::size_t>(shape)];
}

std::optional<ShapeKind> find_shape(std::string_view name) {
    for (std::size_t k = 0; k < std::size(shape_names); ++k)
        if (shape_names[k] == name) return static_cast<ShapeKind>(k);
    return std::nullopt;
}

std::span<const Measure> shape_measures(ShapeKind shape) {
    switch (shape) {
        case box:
            return box_measures;
        case cylinder:
            return cylinder_measures;
        case stairs:
            return stairs_in_metres;
        case known_volume:
            return volume_measures;
    }
    return {};
}

std::string_view unit_text(Unit unit) {
    switch (unit) {
        case Unit::m:
            return "m";
        case Unit::cm:
            return "cm";
        case Unit::m3:
            return "m³";
        case Unit::count:
            return "";
    }
    return "";
}

}  // namespace job
