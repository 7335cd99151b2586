// The help page against the program: every figure the page marks as one the
// program computes must be the program's own, shown to the decimals the page
// gives, both languages must show the same figures, and the page must stand
// alone.
//
// A figure is marked with data-q: a field of the mix row or of the results
// ("Ccim1", "Npare"), a figure of the batch plan ("plan_bags", "drum_bags"),
// or a product or quotient of them and of plain numbers ("Nscim*Npare1",
// "Caguaps/50", "plan_bags*1.1"), worked left to right; the banner's
// "proportion", "fck" and "fc28"; or the box base ("box_width",
// "box_length"). data-mix names the mix (none for plain numbers), data-vc the
// volume (1 when absent), data-load the bags per batch (1), data-bag the bag's
// kilograms (50), data-drum a drum mixer's litres. data-round says how the
// page rounds: "up" at its last decimal, "5" to the nearest 5 (an estimate),
// "half" to the nearest half (latas), "half-down" down to the half (water,
// which is a most); without it, to the nearest at its last decimal.
//
// Map of this file: the plan rules the page's examples follow, the marks and
// their values, then the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "banner.h"
#include "mix_table.h"
#include "test_files.h"

namespace calc {
namespace {

// ---- The batch plan's rules ------------------------------------------------

constexpr double cement_bag_kg = 50;
// The share of a drum mixer's volume its loose materials may fill.
constexpr double drum_fill_share = 0.8;
// Loose cement, kg a litre: the lowest of the usual figures, which gives the
// most volume and so never overfills a drum.
constexpr double loose_cement_kg_per_litre = 1.4;

// Every rounding works on exact decimals: a figure within 1e-6 of a step is
// that step (50 bags plus 10 % are 55 bags, not 56).
constexpr double step_tolerance = 1e-6;

double round_up_to(double value, double step) {
    return std::ceil((value - step_tolerance) / step) * step;
}

double round_down_to(double value, double step) {
    return std::floor((value + step_tolerance) / step) * step;
}

double round_to_nearest(double value, double step) {
    return std::round(value / step) * step;
}

// The batches for `bags` bags of cement, `per_load` bags in each: full
// batches, and a last one with the rest rounded up to 25 kg of cement (half a
// 50 kg bag, a whole 25 kg bag), never a fraction nobody can measure.
struct BatchPlan {
    double full_loads = 0;
    double last_load = 0;  // bags; 0 when the full batches use them all
    double bags = 0;       // bags used in all
};

BatchPlan plan_batches(double bags, double per_load, double bag_kg) {
    BatchPlan plan;
    plan.full_loads = round_down_to(bags / per_load, 1);
    const double rest = bags - plan.full_loads * per_load;
    if (rest > step_tolerance) plan.last_load = round_up_to(rest, 25 / bag_kg);
    plan.bags = plan.full_loads * per_load + plan.last_load;
    return plan;
}

// Cement, damp sand (the boxes of a bag) and both gravels, loose, for one 50 kg
// bag, in litres.
double loose_litres_per_bag(const MixRow& row, const MixResults& r) {
    return cement_bag_kg / loose_cement_kg_per_litre + row.Npare1 * static_cast<double>(r.Vpare) +
           2 * row.Nbrt1 * static_cast<double>(r.Vpbrt);
}

// The most 50 kg bags, in half bags, whose loose materials fit a drum.
double bags_per_drum_load(const MixRow& row, const MixResults& r, double drum_litres) {
    return round_down_to(drum_fill_share * drum_litres / loose_litres_per_bag(row, r), 0.5);
}

// ---- The page's marks --------------------------------------------------------

enum class Rounding { nearest, up, to_5, to_half, down_to_half };

struct Mark {
    std::string q;
    int mix = 0;
    double vc = 1;
    double load = 1;
    double bag_kg = cement_bag_kg;
    double drum = 0;
    Rounding rounding = Rounding::nearest;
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

Rounding rounding_named(const std::string& name) {
    static const std::map<std::string, Rounding> names = {{"up", Rounding::up},
                                                          {"5", Rounding::to_5},
                                                          {"half", Rounding::to_half},
                                                          {"half-down", Rounding::down_to_half}};
    const auto it = names.find(name);
    if (it == names.end()) ADD_FAILURE() << "no such rounding: " << name;
    return it == names.end() ? Rounding::nearest : it->second;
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
            if (name == "q") m.q = value;
            if (name == "mix") m.mix = std::stoi(value);
            if (name == "vc") m.vc = std::stod(value);
            if (name == "load") m.load = std::stod(value);
            if (name == "bag") m.bag_kg = std::stod(value);
            if (name == "drum") m.drum = std::stod(value);
            if (name == "round") m.rounding = rounding_named(value);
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

// The figures a mark may name, for its mix, volume, batch and bag.
std::map<std::string, double> figures(const Mark& m) {
    const MixRow& row = mix_table.at(static_cast<size_t>(m.mix - 1));
    const MixResults r = compute_quantities(row, static_cast<float>(m.vc));
    const double bags = r.Ccim / m.bag_kg;
    const BatchPlan plan = plan_batches(bags, m.load, m.bag_kg);
    const double loose = loose_litres_per_bag(row, r);
    return {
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
        {"full_loads", plan.full_loads},
        {"last_load", plan.last_load},
        {"loads", plan.full_loads + (plan.last_load > 0 ? 1 : 0)},
        {"rest_bags", bags - plan.full_loads * m.load},
        {"plan_bags", plan.bags},
        // Litres of concrete the rounded-up last batch makes beyond the volume.
        {"extra_concrete", (plan.bags * m.bag_kg - r.Ccim) / row.Ccim1 * 1000},
        {"loose_per_bag", loose},
        {"drum_bags", m.drum > 0 ? bags_per_drum_load(row, r, m.drum) : NAN},
        {"drum_for_half_bag", 0.5 * loose / drum_fill_share},
    };
}

// Figures and plain numbers joined by '*' and '/', worked left to right.
double evaluate(const Mark& m) {
    const std::map<std::string, double> known =
        m.mix == 0 ? std::map<std::string, double>{} : figures(m);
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
                          << (m.mix == 0 ? " (a mark without a mix takes plain numbers)" : "");
        }
        value = (*it)[1] == "/" ? value / x : value * x;
    }
    return value;
}

// The value written as the page writes it: as many decimals as its text has.
std::string as_shown(double value, const Mark& m) {
    const size_t point = m.text.find('.');
    const int decimals =
        point == std::string::npos ? 0 : static_cast<int>(m.text.size() - point - 1);
    const double last_decimal = std::pow(10, -decimals);
    switch (m.rounding) {
        case Rounding::nearest:
            break;
        case Rounding::up:
            value = round_up_to(value, last_decimal);
            break;
        case Rounding::to_5:
            value = round_to_nearest(value, 5);
            break;
        case Rounding::to_half:
            value = round_to_nearest(value, 0.5);
            break;
        case Rounding::down_to_half:
            value = round_down_to(value, 0.5);
            break;
    }
    char out[64];
    std::snprintf(out, sizeof out, "%.*f", decimals, value);
    return out;
}

bool is_banner_figure(const std::string& q) {
    return q == "proportion" || q == "fck" || q == "fc28";
}

bool is_box_base(const std::string& q) {
    return q == "box_width" || q == "box_length";
}

std::string described(const Mark& m) {
    char out[160];
    std::snprintf(out, sizeof out, "%s of mix %d, volume %g, %g bags a batch of %g kg, drum %g, %s",
                  m.q.c_str(), m.mix, m.vc, m.load, m.bag_kg, m.drum,
                  m.english ? "English" : "Portuguese");
    return out;
}

// ---- The rules themselves, against hand-worked plans -------------------------

TEST(HelpPage, ThePlanRulesGiveTheHandWorkedBatches) {
    struct Case {
        double bags, per_load, bag_kg;
        BatchPlan wanted;
    };
    const Case cases[] = {
        {17.2, 1, 50, {17, 0.5, 17.5}},    // the last batch rounded up to half a bag
        {17.2, 0.5, 50, {34, 0.5, 17.5}},  // half-bag batches: the last one a full one
        {17.6, 1, 50, {17, 1, 18}},        // rounded up to a whole bag
        {17, 1, 50, {17, 0, 17}},          // no last batch
        {16.9999999, 1, 50, {17, 0, 17}},  // within 1e-6 of a step is that step
        {0.2, 1, 50, {0, 0.5, 0.5}},       // a single part batch
        {34.4, 1, 25, {34, 1, 35}},        // 25 kg bags: a whole bag
        {34.4, 2, 25, {17, 1, 35}},        // two 25 kg bags a batch, the last one bag
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bags) + " bags of " + std::to_string(c.bag_kg) + " kg, " +
                     std::to_string(c.per_load) + " a batch");
        const BatchPlan plan = plan_batches(c.bags, c.per_load, c.bag_kg);
        EXPECT_DOUBLE_EQ(plan.full_loads, c.wanted.full_loads);
        EXPECT_DOUBLE_EQ(plan.last_load, c.wanted.last_load);
        EXPECT_DOUBLE_EQ(plan.bags, c.wanted.bags);
    }
    EXPECT_DOUBLE_EQ(round_up_to(50 * 1.1, 1), 55);
    EXPECT_DOUBLE_EQ(round_up_to(17.5 * 1.1, 1), 20);
    // As builders load them: a 150-litre drum takes half a bag of mix 2, a
    // 400-litre drum one bag.
    const MixRow& mix2 = mix_table[1];
    const MixResults per_bag = compute_quantities(mix2, 1);
    EXPECT_DOUBLE_EQ(bags_per_drum_load(mix2, per_bag, 150), 0.5);
    EXPECT_DOUBLE_EQ(bags_per_drum_load(mix2, per_bag, 400), 1);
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
        EXPECT_EQ(m.text, as_shown(evaluate(m), m));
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
    // the latas of a bag and of half a bag, and the drum mixers.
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
                             "Npare1*Vpare/18",
                             "Nbrt1*Vpbrt/18",
                             "Npare1*Vpare/2/18",
                             "Nbrt1*Vpbrt/2/18",
                             "Caguaps/2",
                             "loose_per_bag",
                             "drum_for_half_bag"};
    const double drums[] = {150, 400};
    // The worked example: the report's figures, its batches by hand and with
    // a mixer of half-bag batches, and the purchase list from the plan.
    const std::pair<const char*, double> worked[] = {{"Ccim", 1},
                                                     {"Nscim", 1},
                                                     {"Care", 1},
                                                     {"Cbrt", 1},
                                                     {"Cagua", 1},
                                                     {"Npare", 1},
                                                     {"Nbrt", 1},
                                                     {"Nscim*Npare1", 1},
                                                     {"full_loads", 1},
                                                     {"last_load", 1},
                                                     {"rest_bags", 1},
                                                     {"extra_concrete", 1},
                                                     {"loads", 0.5},
                                                     {"plan_bags", 1},
                                                     {"plan_bags*1.1", 1},
                                                     {"plan_bags*Npare1*Vpare*1.1/1000", 1},
                                                     {"plan_bags*Npare1*Vpare*1.1/18", 1},
                                                     {"plan_bags*Nbrt1*Vpbrt*1.1/1000", 1},
                                                     {"plan_bags*Nbrt1*Vpbrt*1.1/18", 1},
                                                     {"plan_bags*Caguaps", 1}};
    // With 25 kg bags: the bags the batches use and the bags to buy.
    const char* worked_in_25_kg_bags[] = {"plan_bags", "plan_bags*1.1"};
    for (bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Portuguese");
        for (int mix = 1; mix <= 5; ++mix) {
            for (const char* q : per_mix)
                EXPECT_TRUE(shown.count({english, {q, mix, 1.0, 1.0, 50.0, 0.0}}))
                    << q << " " << mix;
            for (double drum : drums)
                EXPECT_TRUE(shown.count({english, {"drum_bags", mix, 1.0, 1.0, 50.0, drum}}))
                    << mix << " " << drum;
        }
        for (const auto& [q, load] : worked)
            EXPECT_TRUE(shown.count({english, {q, 2, 2.5, load, 50.0, 0.0}})) << q;
        for (const char* q : worked_in_25_kg_bags)
            EXPECT_TRUE(shown.count({english, {q, 2, 2.5, 1.0, 25.0, 0.0}})) << q;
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
