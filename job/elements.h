// The elements a piece may be (laje, sapata, estaca, ...): their names, their
// shape, whether they carry load, and the unit the form asks each measure in.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace job {

enum class ShapeKind { box, cylinder, stairs, known_volume };

enum class Element {
    laje,
    piso,
    calcada,
    contrapiso,
    lastro,
    radier,
    sapata,
    bloco,
    base,
    pilar_retangular,
    viga,
    viga_baldrame,
    sapata_corrida,
    estaca,
    broca,
    pilar_redondo,
    base_de_mourao,
    escada,
    volume_conhecido,
};

// The unit a form asks a measure in; the job file always takes metres (and
// cubic metres, and whole counts).
enum class Unit { m, cm, m3, count };

// One measure of a shape: its field in the job file, the form's label and
// unit.
struct Measure {
    std::string_view field;
    std::string_view label;
    Unit unit;
};

struct ElementInfo {
    Element element;
    std::string_view name;  // lower case, with its accents
    ShapeKind shape;
    bool structural;  // carries load: follows an engineer's design
    std::span<const Measure> measures;
};

// Every element, in the order a form lists them.
std::span<const ElementInfo> elements();
const ElementInfo& element_info(Element element);

// The element a name gives: lower or upper case, with or without accents
// ("calcada" is "calçada"); none for an unknown name.
std::optional<Element> find_element(std::string_view name);

// The shape's name in the job file ("caixa", "cilindro", "escada", "volume")
// and the shape it names.
std::string_view shape_name(ShapeKind shape);
std::optional<ShapeKind> find_shape(std::string_view name);
// A shape's measures in the job file's units, for a piece without an element.
std::span<const Measure> shape_measures(ShapeKind shape);

// The text of a unit as a form writes it ("m", "cm", "m³", "").
std::string_view unit_text(Unit unit);

}  // namespace job
