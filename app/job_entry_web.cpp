// The job file's full reader, in a module of its own (see app/CMakeLists.txt)
// that the page loads only when a job file is opened: the file's bytes in,
// the job as the form's fields out, or the command line's refusal of the
// file. Also the job file's format in and the --json output out, and one
// field checked as the file's reader checks it, which the page's tests hold
// against the native program. Nothing here writes the memo: the form's own
// entry (form_entry_web.cpp, in the calculator's module) does, when the job
// is calculated. Each returned text is the page's to free.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>

#include "figures_json.h"
#include "form_job.h"
#include "form_json.h"
#include "job_figures.h"
#include "job_file_reader.h"
#include "job_file_writer.h"

namespace {

// A copy in memory the page frees with the module's free().
char* handed_over(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// The most of a job file the command line reads before refusing it.
constexpr std::size_t max_file_bytes = std::size_t{16} << 20;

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

// The most bytes of a job file that are read: the page reads one more, so
// that a file too large is refused as the command line refuses it.
extern "C" EMSCRIPTEN_KEEPALIVE int qlx_job_file_bytes_max() {
    return static_cast<int>(max_file_bytes);
}

// A job file opened in the form: `name` the file's name, `bytes` and `length`
// what was read of it (a length below 0: it could not be read). Returns the
// job's fields as the form shows them, {"campos": [[field, text], ...]}, or
// the refusal the command line gives the same file, {"erro": {...}, "texto":
// "FILE: FIELD: REASON"}.
extern "C" EMSCRIPTEN_KEEPALIVE char* qlx_job_import(const char* name, const char* bytes,
                                                     int length) {
    const std::string file = name;
    if (length < 0)
        return handed_over(job::file_refusal_json(file, {"", "não foi possível ler o arquivo."}));
    if (static_cast<std::size_t>(length) > max_file_bytes)
        return handed_over(job::file_refusal_json(file, {"", "o arquivo passa de 16 MiB."}));
    auto read = job::read_job(std::string_view(bytes, static_cast<std::size_t>(length)));
    if (const auto* refusal = std::get_if<job::Refusal>(&read))
        return handed_over(job::file_refusal_json(file, *refusal));
    const job::Job& obra = std::get<job::Job>(read);
    auto figured = job::figure_job(obra);
    if (const auto* refusal = std::get_if<job::Refusal>(&figured))
        return handed_over(job::file_refusal_json(file, *refusal));
    return handed_over(job::form_fields_json(job::form_fields(obra, job::shortest_decimal)));
}
