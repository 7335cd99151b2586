// The help page against the program: every figure the page marks as one the
// program computes must be the program's own, shown to the decimals the page
// gives, both languages must show the same figures, and the page must stand
// alone.
//
// A figure is marked with data-q: a field of the mix row or of the results
// ("Ccim1", "Npare"), a figure of the job's plan, purchase list or mixer
// ("plan_bags", "load_sand_latas", "list_water", "smallest_drum"), a constant
// of the job's rules ("cement_loose_per_bag"), or a product or quotient of
// them and of plain numbers ("Nscim*Npare1", "Caguaps/50", "Vpare*1.2"),
// worked left to right; the banner's "proportion", "fck" and "fc28"; or the
// box base ("box_width", "box_length"). data-mix names the mix (none for
// plain numbers and the rules' constants), data-vc the volume (1 when
// absent), data-bag the bag's kilograms (50), data-drum a drum mixer's litres
// and data-load the bags of a batch in a mixer loaded by bags (by hand when
// neither is given). Every plan, list and mixer figure is the job library's,
// for a job of one piece of that mix and volume with a 10 % allowance: the
// page rounds nothing of its own: its text shows each figure to the nearest
// at its last decimal, and what a builder measures or buys (bags, latas,
// litres of water, m³) exactly as the library gives it.
//
// Map of this file: the marks, the figures they name, then the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "banner.h"
#include "job_figures.h"
#include "job_limits.h"
#include "mix_table.h"
#include "test_files.h"

namespace calc {
namespace {

constexpr double cement_bag_kg = 50;
// The allowance of the page's example.
constexpr double example_allowance_pct = 10;

// ---- The page's marks --------------------------------------------------------

struct Mark {
    std::string q;
    int mix = 0;
    double vc = 1;
    double load = 0;  // bags a batch; 0: by hand, or by the drum
    double bag_kg = cement_bag_kg;
    double drum = 0;
    std::string text;
    bool english = false;
};

const std::string& page() {
    static const std::string text = testing_support::read_file(QLX_HELP_PAGE_FILE);
    return text;
}

size_t english_from() {
    return page().find("<section id=\"en\"");
}

std::vector<Mark> marks() {
    const std::string& html = page();
    const std::regex element(R"(<(?:td|th|span)\s+([^>]*data-q="[^"]*"[^>]*)>([^<]*)<)");
    const std::regex attribute(R"re(data-([a-z]+)="([^"]*)")re");
    std::vector<Mark> found;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), element);
         it != std::sregex_iterator(); ++it) {
        Mark m;
        const std::string attributes = (*it)[1];
        for (auto a = std::sregex_iterator(attributes.begin(), attributes.end(), attribute);
             a != std::sregex_iterator(); ++a) {
            const std::string name = (*a)[1];
            const std::string value = (*a)[2];
            if (name == "q") {
                m.q = value;
            } else if (name == "mix") {
                m.mix = std::stoi(value);
            } else if (name == "vc") {
                m.vc = std::stod(value);
            } else if (name == "load") {
                m.load = std::stod(value);
            } else if (name == "bag") {
                m.bag_kg = std::stod(value);
            } else if (name == "drum") {
                m.drum = std::stod(value);
            } else {
                // A rounding of the page's own, say: the figures are the library's.
                ADD_FAILURE() << "no such mark attribute: data-" << name << " in " << attributes;
            }
        }
        m.text = (*it)[2];
        m.english = static_cast<size_t>(it->position()) > english_from();
        found.push_back(m);
    }
    return found;
}

// What the banner says of a mix: "... fck=15MPa fc28=25MPa Traco 2 = 1:2:3".
struct BannerMix {
    std::string proportion;
    int fck = 0;
    int fc28 = 0;
};

BannerMix banner_mix(int mix) {
    const std::string line(banner_text[static_cast<size_t>(7 + mix)]);
    const std::smatch m = [&] {
        std::smatch out;
        std::regex_search(line, out,
                          std::regex(R"(fck=(\d+)MPa fc28=(\d+)MPa Traco (\d) = (\S+))"));
        return out;
    }();
    EXPECT_EQ(m.size(), 5u) << line;
    EXPECT_EQ(m[3], std::to_string(mix)) << line;
    return {m[4], std::stoi(m[1]), std::stoi(m[2])};
}

// ---- The figures a mark may name -------------------------------------------

using Figures = std::map<std::string, double>;

// The constants of the job's rules, which any mark may name.
Figures rule_constants() {
    return {
        {"cement_loose_per_bag", job::cement_loose_litres_per_bag},
        {"cement_kg_per_litre", job::cement_bulk_kg_per_litre},
        {"drum_fill_pct", job::drum_fill_share * 100},
    };
}

// The mix row and the report for the mark's mix and volume, from calc/.
void add_calculator_figures(const Mark& m, Figures& known) {
    const MixRow& row = mix_table.at(static_cast<size_t>(m.mix - 1));
    const MixResults r = compute_quantities(row, static_cast<float>(m.vc));
    known.insert({
        {"Npare1", row.Npare1},
        {"hpare", row.hpare},
        {"Nbrt1", row.Nbrt1},
        {"hbrt", row.hbrt},
        {"Caguaps", row.Caguaps},
        {"Ccim1", row.Ccim1},
        {"Care1", row.Care1},
        {"Cbrt1", row.Cbrt1},
        {"Cagua1", row.Cagua1},
        {"Ccim", r.Ccim},
        {"Care", r.Care},
        {"Cbrt", r.Cbrt},
        {"Cagua", r.Cagua},
        {"Nscim", r.Nscim},
        {"Vpare", r.Vpare},
        {"Npare", r.Npare},
        {"Vpbrt", r.Vpbrt},
        {"Nbrt", r.Nbrt},
    });
}

// The job a mark stands for: one piece of its mix and volume, in its bags,
// mixed in its drum, by its bags a batch, or by hand.
job::Job job_of(const Mark& m) {
    job::Job j;
    j.allowance_pct = example_allowance_pct;
    j.bag_kg = static_cast<int>(m.bag_kg);
    if (m.drum > 0) {
        j.mixer = job::DrumLitres{m.drum};
    } else if (m.load > 0) {
        j.mixer = job::HalfBagsPerLoad{job::half_bags_of(m.load, j.bag_kg)};
    }
    j.pieces.push_back(job::Piece{"", std::nullopt, m.mix, job::KnownVolume{m.vc}, 1});
    return j;
}

// A load's figures, named with `prefix`: its cement in bags of the size
// bought, its sand and gravel in litres and latas, its water (the most).
void add_load(const std::string& prefix, const job::Load& load, double bag_kg, Figures& known) {
    known[prefix + "_bags"] = static_cast<double>(load.half_bags) * 25 / bag_kg;
    known[prefix + "_sand_litres"] = load.sand_litres;
    known[prefix + "_gravel_litres"] = load.gravel_litres;
    known[prefix + "_sand_latas"] = static_cast<double>(load.sand_half_latas) / 2;
    known[prefix + "_gravel_latas"] = static_cast<double>(load.gravel_half_latas) / 2;
    known[prefix + "_water"] = load.water_litres;
}

// A line of the purchase list, named with `prefix`: what the plan uses, the
// same with the allowance, and what to buy (m³ and latas for sand and gravel,
// bags for cement, litres for water).
void add_list_line(const std::string& prefix, const job::PurchaseLine& line, Figures& known) {
    known[prefix + "_use"] = line.exact_use;
    known[prefix + "_allowance"] = line.with_allowance;
    if (line.latas) {
        known[prefix + "_m3"] = static_cast<double>(line.quantity) / 100;
        known[prefix + "_latas"] = static_cast<double>(*line.latas);
    } else {
        known[prefix] = static_cast<double>(line.quantity);
    }
}

// The plan, the purchase list and the mixer of the mark's job, from the job
// library. A drum too small for half a bag of the mix takes no load: 0 bags.
void add_job_figures(const Mark& m, Figures& known) {
    const job::Job j = job_of(m);
    const std::vector<job::MixTotal> totals = job::mix_totals(j);
    const job::ReportFigures& report = totals.at(0).report;
    known["loose_per_bag"] = job::loose_litres_per_bag(report);
    known["smallest_drum"] = static_cast<double>(job::smallest_drum_litres(report));
    const auto result = job::figure_job(j);
    if (const auto* refusal = std::get_if<job::Refusal>(&result)) {
        EXPECT_TRUE(m.drum > 0 && refusal->field == "betoneira_l")
            << refusal->field << ": " << refusal->reason;
        known["load_bags"] = 0;
        return;
    }
    const job::JobFigures& f = std::get<job::JobFigures>(result);
    const job::MixPlan& plan = f.plan.mixes.at(0);
    const double bag_kg = m.bag_kg;
    const auto bags = [&](int64_t half_bags) {
        return static_cast<double>(half_bags) * 25 / bag_kg;
    };
    known["plan_bags"] = bags(plan.total_half_bags);
    known["full_loads"] = static_cast<double>(plan.full_loads);
    known["loads"] = static_cast<double>(plan.full_loads + (plan.last ? 1 : 0));
    // What the last load would need before the plan rounds it up.
    known["rest_bags"] = report.Nscim * cement_bag_kg / bag_kg -
                         static_cast<double>(plan.full_loads) * bags(plan.full.half_bags);
    known["extra_concrete"] = plan.leftover_m3 * 1000;
    add_load("load", plan.full, bag_kg, known);
    if (plan.last) add_load("last", *plan.last, bag_kg, known);
    known["last_load"] = plan.last ? bags(plan.last->half_bags) : 0;
    add_list_line("list_cement", f.list.line(job::Material::cement), known);
    known["list_cement_bags_exact"] = f.list.line(job::Material::cement).with_allowance / bag_kg;
    add_list_line("list_sand", f.list.line(job::Material::sand), known);
    add_list_line("list_gravel", f.list.line(job::Material::gravel1), known);
    EXPECT_EQ(f.list.line(job::Material::gravel2).quantity,
              f.list.line(job::Material::gravel1).quantity);
    add_list_line("list_water", f.list.line(job::Material::water), known);
}

// The figures a mark may name, for its mix, volume, bag and mixer.
Figures figures(const Mark& m) {
    Figures known = rule_constants();
    if (m.mix == 0) return known;
    add_calculator_figures(m, known);
    add_job_figures(m, known);
    return known;
}

// Figures and plain numbers joined by '*' and '/', worked left to right.
double evaluate(const Mark& m) {
    const Figures known = figures(m);
    const std::regex term(R"(([*/]?)([A-Za-z][A-Za-z0-9_]*|[0-9]+(?:\.[0-9]+)?))");
    double value = 1;
    for (auto it = std::sregex_iterator(m.q.begin(), m.q.end(), term); it != std::sregex_iterator();
         ++it) {
        const std::string name = (*it)[2];
        double x = NAN;
        if (std::isdigit(static_cast<unsigned char>(name[0]))) {
            x = std::stod(name);
        } else if (const auto found = known.find(name); found != known.end()) {
            x = found->second;
        } else {
            ADD_FAILURE() << "no such figure: " << name
                          << (m.mix == 0 ? " (a mark without a mix takes plain numbers and the "
                                           "rules' constants)"
                                         : "");
        }
        value = (*it)[1] == "/" ? value / x : value * x;
    }
    return value;
}

// The value written as the page writes it: to the nearest at as many decimals
// as its text has.
std::string as_shown(double value, const Mark& m) {
    const size_t point = m.text.find('.');
    const int decimals =
        point == std::string::npos ? 0 : static_cast<int>(m.text.size() - point - 1);
    char out[64];
    std::snprintf(out, sizeof out, "%.*f", decimals, value);
    return out;
}

// The figures a builder measures or buys, which the library has already
// rounded (whole or half bags, half latas, m³ to the hundredth, litres of
// water): the page shows them whole, never rounded again.
bool is_measured(const std::string& q) {
    static const std::set<std::string> measured = {
        "plan_bags",         "full_loads",        "loads",
        "last_load",         "load_bags",         "load_sand_latas",
        "load_gravel_latas", "load_water",        "last_bags",
        "last_sand_latas",   "last_gravel_latas", "last_water",
        "smallest_drum",     "list_cement",       "list_sand_m3",
        "list_sand_latas",   "list_gravel_m3",    "list_gravel_latas",
        "list_water"};
    return measured.count(q) > 0;
}

bool is_banner_figure(const std::string& q) {
    return q == "proportion" || q == "fck" || q == "fc28";
}

bool is_box_base(const std::string& q) {
    return q == "box_width" || q == "box_length";
}

std::string described(const Mark& m) {
    char out[200];
    std::snprintf(out, sizeof out,
                  "%s of mix %d, volume %g, %g kg bags, %g bags a batch, drum %g, %s", m.q.c_str(),
                  m.mix, m.vc, m.bag_kg, m.load, m.drum, m.english ? "English" : "Portuguese");
    return out;
}

// ---- The page ----------------------------------------------------------------

TEST(HelpPage, EveryMarkedFigureIsTheProgramsOwn) {
    for (const Mark& m : marks()) {
        SCOPED_TRACE(described(m));
        if (is_box_base(m.q)) continue;
        ASSERT_GE(m.mix, 0);
        ASSERT_LE(m.mix, 5);
        if (is_banner_figure(m.q)) {
            ASSERT_GE(m.mix, 1);
            const BannerMix banner = banner_mix(m.mix);
            const std::string wanted = m.q == "proportion" ? banner.proportion
                                       : m.q == "fck"      ? std::to_string(banner.fck)
                                                           : std::to_string(banner.fc28);
            EXPECT_EQ(m.text, wanted);
            continue;
        }
        const double value = evaluate(m);
        EXPECT_EQ(m.text, as_shown(value, m));
        if (is_measured(m.q)) {
            EXPECT_NEAR(std::stod(m.text), value, 1e-9) << "rounded again";
        }
    }
}

TEST(HelpPage, TheBoxBaseGivesTheProgramsBoxVolumes) {
    std::set<std::string> widths, lengths;
    for (const Mark& m : marks()) {
        if (m.q == "box_width") widths.insert(m.text);
        if (m.q == "box_length") lengths.insert(m.text);
    }
    ASSERT_EQ(widths.size(), 1u);
    ASSERT_EQ(lengths.size(), 1u);
    // Base in square decimetres times height in decimetres: litres.
    const double base = std::stod(*widths.begin()) * std::stod(*lengths.begin()) / 100;
    for (const MixRow& row : mix_table) {
        const MixResults r = compute_quantities(row, 1);
        EXPECT_EQ(static_cast<float>(row.hpare * base / 10), r.Vpare) << row.hpare;
        EXPECT_EQ(static_cast<float>(row.hbrt * base / 10), r.Vpbrt) << row.hbrt;
    }
}

// A figure shown, whatever its text: what it is, for which mix, volume, batch,
// bag and drum.
using Shown = std::tuple<std::string, int, double, double, double, double>;

Shown shown_as(const Mark& m) {
    return {m.q, m.mix, m.vc, m.load, m.bag_kg, m.drum};
}

TEST(HelpPage, BothLanguagesShowEveryMixTheBoxesAndThePlan) {
    std::set<std::pair<bool, Shown>> shown;
    for (const Mark& m : marks())
        shown.insert({m.english, shown_as(m)});
    // Per mix: the table, the boxes with their weights (damp sand about 1.2 to
    // 1.3 kg a litre, gravel 1.4 to 1.5) and half boxes, the dry-sand boxes,
    // and the drum mixers.
    const char* per_mix[] = {"proportion",
                             "fck",
                             "fc28",
                             "Caguaps",
                             "Caguaps/50",
                             "Ccim1",
                             "Nscim",
                             "Care1",
                             "Cbrt1",
                             "Cagua1",
                             "hpare",
                             "hbrt",
                             "Npare1",
                             "Nbrt1",
                             "Vpare",
                             "Vpbrt",
                             "Vpare*1.2",
                             "Vpare*1.3",
                             "Vpbrt*1.4",
                             "Vpbrt*1.5",
                             "hpare/2",
                             "hbrt/2",
                             "Vpare/2*1.2",
                             "Vpare/2*1.3",
                             "Vpbrt/2*1.4",
                             "Vpbrt/2*1.5",
                             "Care1/Nscim",
                             "Care1/Nscim/Npare1/15.75*10",
                             "Vpare*Npare1/Care1*Nscim",
                             "loose_per_bag",
                             "smallest_drum"};
    // Per mix, the latas and water of a batch of a bag (by hand) and of half
    // a bag (a mixer loaded by half bags).
    const char* per_load[] = {"load_sand_latas", "load_gravel_latas", "load_water"};
    const double loads[] = {0, 0.5};
    const double drums[] = {150, 400};
    // The worked example: the report's figures, its plan by hand and in both
    // drums, and its purchase list.
    const std::pair<const char*, double> worked[] = {{"Ccim", 0},
                                                     {"Nscim", 0},
                                                     {"Care", 0},
                                                     {"Cbrt", 0},
                                                     {"Cagua", 0},
                                                     {"Npare", 0},
                                                     {"Nbrt", 0},
                                                     {"Nscim*Npare1", 0},
                                                     {"full_loads", 0},
                                                     {"load_sand_latas", 0},
                                                     {"load_gravel_latas", 0},
                                                     {"load_water", 0},
                                                     {"last_load", 0},
                                                     {"last_sand_latas", 0},
                                                     {"last_gravel_latas", 0},
                                                     {"last_water", 0},
                                                     {"rest_bags", 0},
                                                     {"extra_concrete", 0},
                                                     {"plan_bags", 0},
                                                     {"loads", 150},
                                                     {"extra_concrete", 150},
                                                     {"load_bags", 400},
                                                     {"full_loads", 400},
                                                     {"last_load", 400},
                                                     {"list_cement_bags_exact", 0},
                                                     {"list_cement", 0},
                                                     {"list_sand_use", 0},
                                                     {"list_sand_allowance", 0},
                                                     {"list_sand_m3", 0},
                                                     {"list_sand_latas", 0},
                                                     {"list_gravel_use", 0},
                                                     {"list_gravel_allowance", 0},
                                                     {"list_gravel_m3", 0},
                                                     {"list_gravel_latas", 0},
                                                     {"list_water_use", 0},
                                                     {"list_water", 0}};
    // With 25 kg bags: the bags the batches use and the bags to buy, and a
    // batch of one bag in latas.
    const std::pair<const char*, double> worked_in_25_kg_bags[] = {{"plan_bags", 2.5},
                                                                   {"list_cement", 2.5},
                                                                   {"load_sand_latas", 1},
                                                                   {"load_gravel_latas", 1},
                                                                   {"load_water", 1}};
    for (bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Portuguese");
        for (int mix = 1; mix <= 5; ++mix) {
            for (const char* q : per_mix)
                EXPECT_TRUE(shown.count({english, {q, mix, 1.0, 0.0, 50.0, 0.0}}))
                    << q << " " << mix;
            for (const char* q : per_load)
                for (double load : loads)
                    EXPECT_TRUE(shown.count({english, {q, mix, 1.0, load, 50.0, 0.0}}))
                        << q << " " << mix << " " << load;
            for (double drum : drums)
                EXPECT_TRUE(shown.count({english, {"load_bags", mix, 1.0, 0.0, 50.0, drum}}))
                    << mix << " " << drum;
        }
        for (const auto& [q, drum] : worked)
            EXPECT_TRUE(shown.count({english, {q, 2, 2.5, 0.0, 50.0, drum}})) << q << " " << drum;
        for (const auto& [q, vc] : worked_in_25_kg_bags)
            EXPECT_TRUE(shown.count({english, {q, 2, vc, 0.0, 25.0, 0.0}})) << q;
    }
}

TEST(HelpPage, BothLanguagesShowTheSameFigures) {
    std::multiset<std::pair<Shown, std::string>> portuguese, english;
    for (const Mark& m : marks())
        (m.english ? english : portuguese).insert({shown_as(m), m.text});
    std::vector<std::pair<Shown, std::string>> only_one;
    std::set_symmetric_difference(portuguese.begin(), portuguese.end(), english.begin(),
                                  english.end(), std::back_inserter(only_one));
    for (const auto& [what, text] : only_one)
        ADD_FAILURE() << std::get<0>(what) << " of mix " << std::get<1>(what) << " = " << text
                      << " is shown in one language only";
}

// What the page says in words, in each language: texts that must be there and
// texts that must be gone.
TEST(HelpPage, SaysWhatTheProgramAndTheTradeDo) {
    const std::string& html = page();
    const std::string halves[] = {html.substr(0, english_from()), html.substr(english_from())};
    struct Text {
        const char* portuguese;
        const char* english;
        bool present;
    };
    const Text texts[] = {
        // A comma ends an answer, not a line: "2,5" answers two questions.
        {"cada resposta responde à pergunta seguinte", "each answer answers the next question",
         true},
        {"<code>2,5</code> são duas respostas", "<code>2,5</code> is two answers", true},
        {"cada linha responde", "each line answers", false},
        // The preparation condition, without a clause the standard's editions
        // number differently.
        {"a condição de preparo C", "preparation condition C", true},
        {"6.4.3.1", "6.4.3.1", false},
        // A half-filled tall box cannot be levelled: a box of half the height.
        {"meia padiola", "half box", true},
        {"máscara PFF2", "PFF2 mask", true},
        {"80 % do volume da cuba", "80 % of the drum’s volume", true},
        {"nenhum dos cinco é argamassa", "none of the five is a mortar", true},
    };
    for (const Text& t : texts) {
        EXPECT_EQ(halves[0].find(t.portuguese) != std::string::npos, t.present) << t.portuguese;
        EXPECT_EQ(halves[1].find(t.english) != std::string::npos, t.present) << t.english;
    }
}

TEST(HelpPage, CitesEverySourceItLists) {
    const std::string& html = page();
    const std::regex source(R"re(<li id="((?:pt|en)-f[0-9]+)")re");
    int listed = 0;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), source);
         it != std::sregex_iterator(); ++it) {
        ++listed;
        const std::string id = (*it)[1];
        EXPECT_NE(html.find("href=\"#" + id + "\""), std::string::npos) << id << " is never cited";
    }
    EXPECT_GT(listed, 0);
}

TEST(HelpPage, StandsAloneWithPortugueseFirst) {
    const std::string& html = page();
    for (const char* outside : {"<script", "<link", "<img", "<iframe", "src=", "url(", "@import",
                                "http:", "https:", "//"}) {
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    }
    const std::regex href(R"re(href="([^"]*)")re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), href);
         it != std::sregex_iterator(); ++it) {
        const std::string target = (*it)[1];
        EXPECT_EQ(target.substr(0, 1), "#") << target;
        EXPECT_NE(html.find("id=\"" + target.substr(1) + "\""), std::string::npos) << target;
    }
    const size_t portuguese = html.find("<section id=\"pt\" lang=\"pt-BR\">");
    const size_t english = html.find("<section id=\"en\" lang=\"en\">");
    ASSERT_NE(portuguese, std::string::npos);
    ASSERT_NE(english, std::string::npos);
    EXPECT_LT(portuguese, english);
    EXPECT_NE(html.find("MIT"), std::string::npos);
    EXPECT_NE(html.find("The qlx102 authors"), std::string::npos);
}

}  // namespace
}  // namespace calc
