// Map of this file: the units a text may end in; a decimal's digits moved by
// powers of ten; the refusals of a typed number; reading one; writing one.
#include "typed_field.h"

#include <optional>

#include "decimal_conversion.h"

namespace job {

namespace {

// The units a person may write after a number.
enum class Suffix { metres, centimetres, cubic_metres, percent, litres };

std::optional<Suffix> suffix_of(std::string_view text) {
    std::string lower;
    for (const char c : text)
        lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower == "m") return Suffix::metres;
    if (lower == "cm") return Suffix::centimetres;
    if (lower == "m³" || lower == "m3") return Suffix::cubic_metres;
    if (lower == "%") return Suffix::percent;
    if (lower == "l" || lower == "litro" || lower == "litros") return Suffix::litres;
    return std::nullopt;
}

std::optional<Suffix> suffix_of(TypedKind kind) {
    switch (kind) {
        case TypedKind::metres:
            return Suffix::metres;
        case TypedKind::centimetres:
            return Suffix::centimetres;
        case TypedKind::cubic_metres:
            return Suffix::cubic_metres;
        case TypedKind::percent:
            return Suffix::percent;
        case TypedKind::litres:
            return Suffix::litres;
        default:
            return std::nullopt;
    }
}

std::string_view suffix_words(Suffix suffix) {
    switch (suffix) {
        case Suffix::metres:
            return "metros (m)";
        case Suffix::centimetres:
            return "centímetros (cm)";
        case Suffix::cubic_metres:
            return "metros cúbicos (m³)";
        case Suffix::percent:
            return "por cento (%)";
        case Suffix::litres:
            return "litros";
    }
    return "";
}

std::string_view kind_words(TypedKind kind) {
    switch (kind) {
        case TypedKind::whole:
            return "um número inteiro";
        case TypedKind::reais:
            return "reais";
        case TypedKind::bags:
            return "sacos";
        default:
            return suffix_words(*suffix_of(kind));
    }
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t characters(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// A decimal as its digits and where its point goes: "12.5" is "125", 2.
struct Digits {
    std::string all;
    long point = 0;
};

// The digits with the point moved `places` to the right (left when
// negative), written plainly: no leading or trailing zero that says nothing,
// "0.15", "8", "0".
std::string shifted(const Digits& d, long places) {
    std::string all = d.all;
    long point = d.point + places;
    if (point < 0) {
        all.insert(0, static_cast<std::size_t>(-point), '0');
        point = 0;
    }
    if (point > static_cast<long>(all.size()))
        all.append(static_cast<std::size_t>(point) - all.size(), '0');
    std::string whole = all.substr(0, static_cast<std::size_t>(point));
    std::string fraction = all.substr(static_cast<std::size_t>(point));
    whole.erase(0, whole.find_first_not_of('0'));
    if (whole.empty()) whole = "0";
    fraction.erase(fraction.find_last_not_of('0') + 1);
    return fraction.empty() ? whole : whole + "." + fraction;
}

std::string with_comma(std::string text) {
    for (char& c : text)
        if (c == '.') c = ',';
    return text;
}

// The places a value in `kind`'s unit moves to be in the job's unit.
long places_to_job(TypedKind kind) {
    return kind == TypedKind::centimetres ? -2 : 0;
}

TypedNumber refused(std::string reason) {
    TypedNumber n;
    n.refusal = std::move(reason);
    return n;
}

// A plain decimal with one comma or point, or why not.
std::optional<std::string> decimal_refusal(std::string_view text) {
    const bool comma = text.find(',') != std::string_view::npos;
    const bool point = text.find('.') != std::string_view::npos;
    if (comma && point)
        return "Use só um separador, a vírgula ou o ponto, e só para os decimais; sem separador "
               "de milhar (por exemplo 1500,5).";
    std::size_t separators = 0;
    bool digits = false;
    for (const char c : text) {
        if (c == ',' || c == '.')
            ++separators;
        else if (is_digit(c))
            digits = true;
        else
            return "Digite só algarismos, com vírgula ou ponto para os decimais (por exemplo "
                   "2,5).";
    }
    if (separators > 1)
        return "Há mais de um separador: use a vírgula ou o ponto uma vez só, para os decimais "
               "(por exemplo 1500 ou 2,5).";
    if (!digits)
        return "Digite só algarismos, com vírgula ou ponto para os decimais (por exemplo 2,5).";
    // 1.500 is one and a half to some and fifteen hundred to others.
    const std::size_t at = text.find('.');
    if (at != std::string_view::npos && at >= 1 && at <= 3 && text.size() - at - 1 == 3 &&
        text.front() != '0') {
        const std::string whole(text.substr(0, at));
        const std::string part(text.substr(at + 1));
        return "O ponto em " + std::string(text) + " parece separar milhares. Escreva " + whole +
               part + " sem o ponto, ou use a vírgula para os decimais: " + whole + "," + part +
               ".";
    }
    return std::nullopt;
}

Digits digits_of(std::string_view decimal) {
    Digits d;
    for (const char c : decimal) {
        if (is_digit(c))
            d.all += c;
        else
            d.point = static_cast<long>(d.all.size());
    }
    if (decimal.find_first_of(",.") == std::string_view::npos)
        d.point = static_cast<long>(d.all.size());
    return d;
}

std::string unit_refusal(TypedKind kind, Suffix typed, std::string_view number) {
    if (kind == TypedKind::whole || kind == TypedKind::bags)
        return "Escreva só o número, sem unidade (não em " + std::string(suffix_words(typed)) +
               ").";
    std::string text = "Este campo é em " + std::string(kind_words(kind)) + ", não em " +
                       std::string(suffix_words(typed)) + ".";
    const bool metres_or_cm = kind == TypedKind::metres || kind == TypedKind::centimetres;
    const bool typed_length = typed == Suffix::metres || typed == Suffix::centimetres;
    if (metres_or_cm && typed_length && !decimal_refusal(number)) {
        const Digits d = digits_of(number);
        const bool to_cm = kind == TypedKind::centimetres;
        text += " " + with_comma(shifted(d, 0)) + (to_cm ? " m são " : " cm são ") +
                with_comma(shifted(d, to_cm ? 2 : -2)) + (to_cm ? " cm." : " m.");
    }
    return text;
}

}  // namespace

std::string_view trimmed(std::string_view text) {
    // The no-break space some keyboards put in counts as a blank.
    const auto starts_blank = [](std::string_view t) {
        if (t.empty()) return std::size_t{0};
        if (is_blank(t.front())) return std::size_t{1};
        return t.starts_with("\xC2\xA0") ? std::size_t{2} : std::size_t{0};
    };
    const auto ends_blank = [](std::string_view t) {
        if (t.empty()) return std::size_t{0};
        if (is_blank(t.back())) return std::size_t{1};
        return t.ends_with("\xC2\xA0") ? std::size_t{2} : std::size_t{0};
    };
    while (const std::size_t n = starts_blank(text))
        text.remove_prefix(n);
    while (const std::size_t n = ends_blank(text))
        text.remove_suffix(n);
    return text;
}

std::string length_refusal(std::string_view text, std::size_t limit) {
    const std::size_t length = characters(trimmed(text));
    if (length <= limit) return {};
    return "O texto tem " + std::to_string(length) + " caracteres e este campo aceita até " +
           std::to_string(limit) + ". Nada foi cortado: confira o número digitado ou colado.";
}

TypedNumber read_typed_number(std::string_view typed, TypedKind kind) {
    std::string_view text = trimmed(typed);
    if (std::string long_text = length_refusal(text, max_typed_characters); !long_text.empty()) {
        TypedNumber n = refused(std::move(long_text));
        n.too_long = true;
        return n;
    }
    if (text.empty()) {
        if (kind == TypedKind::whole) return refused("Informe este número.");
        if (kind == TypedKind::bags) return refused("Informe quantos sacos.");
        return refused("Informe este valor, em " + std::string(kind_words(kind)) + ".");
    }
    if (text.front() == '-' || text.starts_with("\xE2\x88\x92"))
        return refused("O valor não pode ser negativo.");
    if (kind == TypedKind::reais && text.starts_with("R$")) text = trimmed(text.substr(2));

    // The unit written after the number, if any.
    std::size_t end = text.size();
    // "m3" is the one unit that ends in a digit.
    if (end >= 2 && (text[end - 2] == 'm' || text[end - 2] == 'M') && text[end - 1] == '3')
        end -= 2;
    while (end > 0 && !is_digit(text[end - 1]) && text[end - 1] != ',' && text[end - 1] != '.')
        --end;
    const std::string_view after = trimmed(text.substr(end));
    const std::string_view number = trimmed(text.substr(0, end));
    if (!after.empty() && end > 0) {
        const std::optional<Suffix> typed_unit = suffix_of(after);
        if (!typed_unit)
            return refused(
                "Digite só algarismos, com vírgula ou ponto para os decimais (por exemplo "
                "2,5).");
        if (typed_unit != suffix_of(kind)) return refused(unit_refusal(kind, *typed_unit, number));
    } else if (!after.empty()) {
        return refused(
            "Digite só algarismos, com vírgula ou ponto para os decimais (por exemplo 2,5).");
    }
    if (auto reason = decimal_refusal(number)) return refused(std::move(*reason));

    TypedNumber n;
    n.read = true;
    n.decimal = shifted(digits_of(number), places_to_job(kind));
    textio::decimal_to_double(n.decimal.data(), n.decimal.data() + n.decimal.size(), n.value);
    // No piece of concrete is under a centimetre thick: "0,08" in a field of
    // centimetres is 8 cm typed in metres, and would make the piece a
    // hundredth of itself. Written with its unit ("0,5 cm") it is taken.
    if (kind == TypedKind::centimetres && after.empty() && n.value > 0 && n.value < 0.01) {
        const Digits d = digits_of(number);
        return refused("Este campo é em centímetros: " + with_comma(shifted(d, 0)) +
                       " cm é menos de 1 cm. Se é em metros, " + with_comma(shifted(d, 0)) +
                       " m são " + with_comma(shifted(d, 2)) + " cm: digite " +
                       with_comma(shifted(d, 2)) + ".");
    }
    return n;
}

std::string typed_text(std::string_view decimal, TypedKind kind) {
    long exponent = 0;
    const std::size_t e = decimal.find_first_of("eE");
    if (e != std::string_view::npos) {
        const std::string_view power = decimal.substr(e + 1);
        const bool negative = power.starts_with('-');
        for (const char c : power)
            if (is_digit(c)) exponent = exponent * 10 + (c - '0');
        if (negative) exponent = -exponent;
        decimal = decimal.substr(0, e);
    }
    std::string text = shifted(digits_of(decimal), exponent - places_to_job(kind));
    if (kind == TypedKind::reais) {
        // Money with its two decimals: "38,90".
        const std::size_t point = text.find('.');
        const std::size_t decimals = point == std::string::npos ? 0 : text.size() - point - 1;
        if (point == std::string::npos) text += '.';
        text.append(decimals < 2 ? 2 - decimals : 0, '0');
    }
    // Under a centimetre the field takes a length only with its unit.
    if (kind == TypedKind::centimetres) {
        const std::string shown = with_comma(text);
        double value = 0;
        textio::decimal_to_double(text.data(), text.data() + text.size(), value);
        if (value > 0 && value < 1) return shown + " cm";
        return shown;
    }
    return with_comma(text);
}

}  // namespace job
