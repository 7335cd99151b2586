// The job file's reader and the job's figures with arbitrary bytes as the
// file.
//
// Checked after every run: a refusal says why; a job the reader takes passes
// the job's own limits (the page's values are checked by the same rules), and
// its figures are either a refusal of the whole job (its size, a mixer too
// small) or a JSON text that parses back, whose mixes are the job's; the
// share text is UTF-8 with every line ended.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "figures_json.h"
#include "fuzz_support.h"
#include "job_figures.h"
#include "job_file_reader.h"
#include "job_limits.h"
#include "json_document.h"
#include "share_text.h"

namespace {

constexpr fuzzing::Failure fail{"fuzz_job_file", "byte"};

bool valid_utf8(std::string_view text) {
    for (std::size_t k = 0; k < text.size();) {
        const auto c = static_cast<unsigned char>(text[k]);
        const std::size_t length = c < 0x80         ? 1
                                   : (c >> 5) == 6  ? 2
                                   : (c >> 4) == 14 ? 3
                                   : (c >> 3) == 30 ? 4
                                                    : 0;
        if (length == 0 || k + length > text.size()) return false;
        for (std::size_t j = 1; j < length; ++j)
            if ((static_cast<unsigned char>(text[k + j]) & 0xC0) != 0x80) return false;
        k += length;
    }
    return true;
}

void check_figures(const job::Job& obra, const job::JobFigures& figures) {
    const std::string json = job::figures_json(obra, figures, "01/01/2030 12:00", -1);
    const job::JsonParse back = job::parse_json(json);
    if (!back.ok) fail("the figures' JSON does not parse back", 0);
    if (back.root["tracos"].size() != figures.mixes.size()) fail("a mix missing from the JSON", 0);
    if (back.root["pecas"].size() != obra.pieces.size()) fail("a piece missing from the JSON", 0);
    const std::string text = job::share_text(obra, figures, "01/01/2030 12:00");
    if (!valid_utf8(text)) fail("the share text is not UTF-8", 0);
    if (text.empty() || text.back() != '\n') fail("the share text's last line is not ended", 0);
    for (const job::MixPlan& plan : figures.plan.mixes) {
        if (plan.full.half_bags < 1) fail("a load of no cement", 0);
        const int64_t loads =
            plan.full_loads * plan.full.half_bags + (plan.last ? plan.last->half_bags : 0);
        if (loads != plan.total_half_bags) fail("the loads do not take the plan's cement", 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto read = job::read_job(text);
    if (const auto* refusal = std::get_if<job::Refusal>(&read)) {
        if (refusal->reason.empty()) fail("a refusal without a reason", size);
        return 0;
    }
    const job::Job& obra = std::get<job::Job>(read);
    if (obra.pieces.empty()) fail("a job without pieces taken", size);
    const auto figured = job::figure_job(obra);
    if (const auto* refusal = std::get_if<job::Refusal>(&figured)) {
        if (refusal->field != "pecas" && refusal->field != "betoneira_l")
            fail("the job's limits refuse what the reader took", size);
        return 0;
    }
    check_figures(obra, std::get<job::JobFigures>(figured));
    return 0;
}
