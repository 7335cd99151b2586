// What a page's form is handed back, as JSON text: the refusals of its
// fields, each beside its field; or the job's figures (the --json object,
// docs/obra.md) with the lines the page shows on their own, in the share
// text's words; or a job's fields as the form shows them.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "form_job.h"
#include "job_figures.h"
#include "job_types.h"

namespace job {

// {"erros": [{"campo": ..., "mensagem": ...}, ...]}
std::string refusals_json(std::span<const Refusal> refusals);
// The same for a form that is being typed in: only the refusals of fields
// too long, which the person hears of at once.
std::string typing_refusals_json(const FormJob& form);

// How the memo took the job's blocks, one a mix.
struct MemoBlocks {
    bool asked = false;  // the blocks were to be appended
    int written = 0;     // of the mixes' blocks, those the memo holds
};

// {"figuras": the --json object, "pagina": {"data", "folga", "custos" (each
// line's cost, "" unpriced), "total", "usinado", "pecas" (each piece's line
// of the text), "volume", "tracos" (each
// mix's title), "aviso_estrutural", "memoria" (when asked: "blocos",
// "gravados")}}
std::string form_figures_json(const Job& job, const JobFigures& figures, std::string_view date,
                              const MemoBlocks& memo);

// A job file that cannot be opened in the form, in the command line's words:
// {"erro": {"campo", "mensagem"}, "texto": "FILE: FIELD: REASON"}.
std::string file_refusal_json(std::string_view file, const Refusal& refusal);

// {"arquivo": the job file's text}
std::string exported_json(std::string_view job_file);

// {"campos": [[field, text], ...]}
std::string form_fields_json(std::span<const FormField> fields);

}  // namespace job
