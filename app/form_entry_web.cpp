// The page's job form asks for its figures here, in the calculator's own
// module: the fields as the person typed them in, JSON text out (the
// refusals, each naming its field; or the figures, the --json object of the
// command line with the lines the page shows on their own; or the job file).
// The page may call these while the console dialogue is paused in its wait
// for a key: nothing below waits (no call reaches a wait that hands control
// back to the browser), and the memo's blocks are appended through
// calc::append_form_memo, on text services of their own, under the lock that
// every run takes, so the paused dialogue's are untouched. Each returned text
// is the page's to free.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "file_stream.h"
#include "form_calculation.h"
#include "form_job.h"
#include "form_json.h"
#include "job_figures.h"
#include "job_file_writer.h"

namespace {

// A copy in memory the page frees with the module's free().
char* handed_over(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// `texts` holds `count` pairs: a field's name, then its text.
std::vector<job::FormField> fields_of(const char* const* texts, int count) {
    std::vector<job::FormField> fields;
    for (int k = 0; k < count; ++k)
        fields.push_back({texts[2 * k], texts[2 * k + 1]});
    return fields;
}

// The date and time as the command line writes them in its text.
std::string date_text(int year, int month, int day, int hour, int minute) {
    if (year <= 0) return {};
    char text[32] = {};
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d", day, month, year, hour, minute);
    return text;
}

}  // namespace

// The refusals of the fields, all at once: {"erros": [...]}, empty when the
// job would be figured (a mixer too small for a mix is the figures' to say).
// With `typing`, only those of fields too long, which the page says while
// the person types.
extern "C" EMSCRIPTEN_KEEPALIVE char* qlx_form_check(const char* const* texts, int count,
                                                     int typing) {
    const job::FormJob form = job::read_form_job(fields_of(texts, count));
    return handed_over(typing != 0 ? job::typing_refusals_json(form)
                                   : job::refusals_json(form.refusals));
}

// The job's figures, dated as given (a year of 0: no date), or the refusals.
// With `append_memo`, one memo block for each mix, in the job's order,
// byte for byte the command line's for the same job.
extern "C" EMSCRIPTEN_KEEPALIVE char* qlx_form_figures(const char* const* texts, int count,
                                                       int year, int month, int day, int hour,
                                                       int minute, int append_memo) {
    const job::FormJob form = job::read_form_job(fields_of(texts, count));
    if (!form.refusals.empty()) return handed_over(job::refusals_json(form.refusals));
    auto figured = job::figure_job(form.job);
    if (const auto* refusal = std::get_if<job::Refusal>(&figured))
        return handed_over(job::refusals_json({refusal, 1}));
    const job::JobFigures& figures = std::get<job::JobFigures>(figured);
    job::MemoBlocks memo;
    if (append_memo != 0) {
        memo.asked = true;
        textio::PlatformFileSystem file_system;
        for (const job::MixTotal& mix : figures.mixes)
            if (calc::append_form_memo(file_system, mix.calculation)) ++memo.written;
    }
    return handed_over(
        job::form_figures_json(form.job, figures, date_text(year, month, day, hour, minute), memo));
}

// The job as a job file (docs/obra.md), or the refusals: {"arquivo": text}
// or {"erros": [...]}. A job the figures would refuse is refused here too,
// as the command line would refuse its file.
extern "C" EMSCRIPTEN_KEEPALIVE char* qlx_form_export(const char* const* texts, int count) {
    const job::FormJob form = job::read_form_job(fields_of(texts, count));
    if (!form.refusals.empty()) return handed_over(job::refusals_json(form.refusals));
    auto figured = job::figure_job(form.job);
    if (const auto* refusal = std::get_if<job::Refusal>(&figured))
        return handed_over(job::refusals_json({refusal, 1}));
    return handed_over(job::exported_json(job::job_file_json(form.job, 2)));
}
