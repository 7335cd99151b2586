#include "mix_totals.h"

#include "decimal_conversion.h"
#include "piece_volume.h"
#include "rounding.h"

namespace job {

namespace {

ReportFigures report_figures(const calc::CalculationTexts& numbers) {
    double v[std::size(report_names)];
    for (std::size_t k = 0; k < std::size(report_names); ++k)
        v[k] = number_text_value(numbers.result(k));
    return {v[0], v[1],  v[2],  v[3],  v[4],  v[5],  v[6],  v[7],  v[8],
            v[9], v[10], v[11], v[12], v[13], v[14], v[15], v[16], v[17]};
}

// "0.081": the litres as cubic metres with a point, as a person types them.
std::string volume_answer(int64_t litres) {
    std::string thousandths = std::to_string(litres % 1000);
    return std::to_string(litres / 1000) + "." + std::string(3 - thousandths.size(), '0') +
           thousandths;
}

MixTotal& total_of(std::vector<MixTotal>& totals, int mix) {
    for (MixTotal& total : totals)
        if (total.mix == mix) return total;
    totals.push_back({});
    totals.back().mix = mix;
    return totals.back();
}

}  // namespace

double report_value(const ReportFigures& f, std::size_t line) {
    const double values[] = {f.Npare1, f.hpare, f.Nbrt1,  f.hbrt,  f.Caguaps, f.Ccim1,
                             f.Care1,  f.Cbrt1, f.Cagua1, f.Ccim,  f.Care,    f.Cbrt,
                             f.Cagua,  f.Nscim, f.Vpare,  f.Npare, f.Vpbrt,   f.Nbrt};
    return values[line];
}

double number_text_value(const textio::NumberText& text) {
    std::string_view digits = text.view();
    bool negative = false;
    if (!digits.empty() && (digits.front() == ' ' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    double value = 0;
    textio::decimal_to_double(digits.data(), digits.data() + digits.size(), value);
    return negative ? -value : value;
}

std::vector<MixTotal> mix_totals(const Job& job) {
    std::vector<MixTotal> totals;
    for (std::size_t k = 0; k < job.pieces.size(); ++k) {
        const Piece& piece = job.pieces[k];
        MixTotal& total = total_of(totals, piece.mix);
        total.pieces.push_back(k);
        total.pieces_m3 += piece_volume(piece);
        if (piece.element && element_info(*piece.element).structural) total.structural = true;
    }
    for (MixTotal& total : totals) {
        total.litres = litres_up(total.pieces_m3);
        total.volume_answer = volume_answer(total.litres);
        total.calculation = calc::figures_for_form(std::to_string(total.mix), total.volume_answer);
        total.report = report_figures(total.calculation.numbers);
    }
    return totals;
}

std::string_view mix_proportions(int mix) {
    static constexpr std::string_view proportions[] = {"1:2,5:5", "1:2:3", "1:2:2,5", "1:1,5:3",
                                                       "1:1:2"};
    return mix >= 1 && mix <= 5 ? proportions[mix - 1] : "";
}

std::string_view mix_strength(int mix) {
    static constexpr std::string_view strengths[] = {"fck 9 MPa", "fck 15 MPa", "fck 18 MPa",
                                                     "fck 21 MPa", "fck 24 MPa"};
    return mix >= 1 && mix <= 5 ? strengths[mix - 1] : "";
}

}  // namespace job
