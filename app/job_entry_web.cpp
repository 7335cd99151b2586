// The page's job asks for its figures here, in a module of its own (see
// app/CMakeLists.txt), as JSON text in and out: the job file's format in, the
// --json output out, so that the page reads the same fields the command line
// documents (docs/obra.md). Nothing here writes the memo: for each entry of
// "tracos" the page calls the calculator's qlx_form_calculate with its
// "traco" and "volume_resposta", which appends the very block the command
// line appends. Each returned text is the page's to free.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>

#include "figures_json.h"
#include "job_figures.h"
#include "job_file_reader.h"

namespace {

// A copy in memory the page frees with the module's free().
char* handed_over(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace

// `job_json`: a job in the job file's format. `date`: the date the share text
// shows ("" for none). Returns the figures, as --json prints them, or
// {"erro": {"campo", "mensagem"}}.
extern "C" EMSCRIPTEN_KEEPALIVE char* qlx_job_calculate(const char* job_json, const char* date) {
    auto read = job::read_job(job_json);
    if (const auto* refusal = std::get_if<job::Refusal>(&read))
        return handed_over(job::refusal_json(*refusal, -1));
    const job::Job& obra = std::get<job::Job>(read);
    auto figured = job::figure_job(obra);
    if (const auto* refusal = std::get_if<job::Refusal>(&figured))
        return handed_over(job::refusal_json(*refusal, -1));
    return handed_over(job::figures_json(obra, std::get<job::JobFigures>(figured), date, -1));
}

// One field as the job file's reader checks it: `field` its path in the file
// ("pecas[0].diametro_m"), `value_json` its value as JSON ("0.25"), `bag_kg`
// the job's bag (for betoneira_sacos). Returns {} when taken, else
// {"erro": {"campo", "mensagem"}}.
extern "C" EMSCRIPTEN_KEEPALIVE char* qlx_job_check(const char* field, const char* value_json,
                                                    int bag_kg) {
    const auto refusal = job::check_job_field(field, value_json, bag_kg);
    return handed_over(refusal ? job::refusal_json(*refusal, -1) : std::string("{}"));
}

// The elements with their forma and the unit the form asks each measure in,
// the formas' own measures and the limits (docs/obra.md).
extern "C" EMSCRIPTEN_KEEPALIVE char* qlx_job_elements() {
    return handed_over(job::elements_json(-1));
}
