#include "form_json.h"

#include "figures_json.h"
#include "json_document.h"
#include "mix_totals.h"
#include "notation.h"
#include "share_text.h"

namespace job {

namespace {

std::string dumped(const Json& document) {
    return document.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string refusals_json(std::span<const Refusal> refusals) {
    Json list = Json::array();
    for (const Refusal& r : refusals) {
        Json j;
        j["campo"] = r.field;
        j["mensagem"] = r.reason;
        list.push_back(std::move(j));
    }
    Json j;
    j["erros"] = std::move(list);
    return dumped(j);
}

std::string typing_refusals_json(const FormJob& form) {
    std::vector<Refusal> refusals;
    for (const Refusal& r : form.refusals)
        for (const std::string& field : form.too_long)
            if (r.field == field) refusals.push_back(r);
    return refusals_json(refusals);
}

std::string form_figures_json(const Job& job, const JobFigures& f, std::string_view date,
                              const MemoBlocks& memo) {
    Json page;
    page["data"] = date;
    page["folga"] = "Com " + allowance_text(f) + "; não na água.";
    Json costs = Json::array();
    for (const PurchaseLine& line : f.list.lines)
        costs.push_back(line.cost ? money_text(*line.cost) : std::string());
    page["custos"] = std::move(costs);
    page["total"] = total_line(f);
    page["usinado"] = ready_mixed_line(f);
    Json pieces = Json::array();
    for (std::size_t k = 0; k < f.pieces.size(); ++k)
        pieces.push_back(piece_line(job, f, k));
    page["pecas"] = std::move(pieces);
    page["volume"] = job_volume_line(f);
    Json titles = Json::array();
    for (const MixTotal& mix : f.mixes)
        titles.push_back("Traço " + std::to_string(mix.mix) + " (" +
                         std::string(mix_proportions(mix.mix)) + ", " +
                         std::string(mix_strength(mix.mix)) +
                         "), volume usado: " + litres_as_m3_text(mix.litres) + " m³");
    page["tracos"] = std::move(titles);
    page["aviso_estrutural"] = structural_warning;
    if (memo.asked) {
        page["memoria"]["blocos"] = f.mixes.size();
        page["memoria"]["gravados"] = memo.written;
    }
    // The figures are the command line's own text, as it prints them.
    return "{\"figuras\":" + figures_json(job, f, date, -1) + ",\"pagina\":" + dumped(page) + "}";
}

std::string file_refusal_json(std::string_view file, const Refusal& refusal) {
    Json j;
    j["erro"]["campo"] = refusal.field;
    j["erro"]["mensagem"] = refusal.reason;
    const std::string where = refusal.field.empty() ? "" : refusal.field + ": ";
    j["texto"] = std::string(file) + ": " + where + refusal.reason;
    return dumped(j);
}

std::string exported_json(std::string_view job_file) {
    Json j;
    j["arquivo"] = job_file;
    return dumped(j);
}

std::string form_fields_json(std::span<const FormField> fields) {
    Json list = Json::array();
    for (const FormField& f : fields)
        list.push_back(Json::array({f.field, f.text}));
    Json j;
    j["campos"] = std::move(list);
    return dumped(j);
}

}  // namespace job
