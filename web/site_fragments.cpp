// Writes the parts of the page that come from the job library's own tables,
// for the site's build to put into index.html, so that the form's choices
// are there the moment it shows, before any script has run:
//   site_fragments <elements.html> <mixes.html> <elements.json> <warning.txt>
// the element choices (each with its forma and its structural role), the
// mix choices (proportions and strength as the banner gives them), every
// element's measures with the unit the form asks each in, and the warning
// that goes with structural pieces. Run under Node by the build.
#include <cstdio>
#include <string>
#include <string_view>

#include "elements.h"
#include "figures_json.h"
#include "job_figures.h"
#include "mix_totals.h"

namespace {

std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

// "Calçada", "Base de mourão": every element's name begins with an ASCII
// letter.
std::string capitalised(std::string_view name) {
    std::string out(name);
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
    return out;
}

std::string element_options() {
    std::string html =
        "<option value=\"\">Escolha o elemento</option>\n<optgroup label=\"Elementos\">\n";
    for (const job::ElementInfo& e : job::elements()) {
        html += "<option value=\"" + escaped(e.name) + "\" data-forma=\"" +
                std::string(job::shape_name(e.shape)) + "\"" +
                (e.structural ? " data-estrutural=\"1\"" : "") + ">" +
                escaped(capitalised(e.name)) + (e.structural ? " (estrutural)" : "") +
                "</option>\n";
    }
    html += "</optgroup>\n<optgroup label=\"Sem elemento: só a forma, medidas em metros\">\n";
    constexpr const char* names[] = {"Caixa", "Cilindro", "Escada", "Volume"};
    for (const job::ShapeKind shape : {job::ShapeKind::box, job::ShapeKind::cylinder,
                                       job::ShapeKind::stairs, job::ShapeKind::known_volume}) {
        const std::string name(job::shape_name(shape));
        html += "<option value=\"#" + name + "\" data-forma=\"" + name + "\">" +
                names[static_cast<int>(shape)] + "</option>\n";
    }
    return html + "</optgroup>\n";
}

std::string mix_options() {
    std::string html = "<option value=\"\">Escolha o traço</option>\n";
    for (int mix = 1; mix <= 5; ++mix) {
        html += "<option value=\"" + std::to_string(mix) + "\">Traço " + std::to_string(mix) +
                " · " + std::string(job::mix_proportions(mix)) + " · " +
                std::string(job::mix_strength(mix)) + "</option>\n";
    }
    return html;
}

bool write(const char* path, const std::string& text) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs(
            "usage: site_fragments <elements.html> <mixes.html> <elements.json> "
            "<warning.txt>\n",
            stderr);
        return 2;
    }
    const bool written = write(argv[1], element_options()) && write(argv[2], mix_options()) &&
                         write(argv[3], job::elements_json(-1)) &&
                         write(argv[4], job::structural_warning);
    if (!written) std::fputs("site_fragments: a file could not be written\n", stderr);
    return written ? 0 : 1;
}
