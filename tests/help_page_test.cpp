// The help page against the program: every figure the page marks as one the
// program computes must be the program's own, shown to the decimals the page
// gives, and the page must stand alone.
//
// A figure is marked with data-q: a field of the mix row or of the results
// ("Ccim1", "Npare"), or a product or quotient of them and of plain numbers
// ("Nscim*Npare1", "Caguaps/50", "Nscim*1.1"); the banner's "proportion",
// "fck" and "fc28"; or the box base ("box_width", "box_length"). data-mix
// names the mix, data-vc the volume (1 when absent), data-round="up" a figure
// rounded up and data-round="5" an estimate given to the nearest 5.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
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

struct Mark {
    std::string q;
    int mix = 0;
    double vc = 1;
    bool round_up = false;
    bool round_to_5 = false;
    std::string text;
    bool english = false;
};

const std::string& page() {
    static const std::string text = testing_support::read_file(QLX_HELP_PAGE_FILE);
    return text;
}

std::vector<Mark> marks() {
    const std::string& html = page();
    const size_t english_from = html.find("<section id=\"en\"");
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
            if (name == "round") m.round_up = value == "up";
            if (name == "round") m.round_to_5 = value == "5";
        }
        m.text = (*it)[2];
        m.english = static_cast<size_t>(it->position()) > english_from;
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

double field(const std::string& name, const MixRow& row, const MixResults& r) {
    const std::map<std::string, float> fields = {
        {"Npare1", row.Npare1},   {"hpare", row.hpare}, {"Nbrt1", row.Nbrt1}, {"hbrt", row.hbrt},
        {"Caguaps", row.Caguaps}, {"Ccim1", row.Ccim1}, {"Care1", row.Care1}, {"Cbrt1", row.Cbrt1},
        {"Cagua1", row.Cagua1},   {"Ccim", r.Ccim},     {"Care", r.Care},     {"Cbrt", r.Cbrt},
        {"Cagua", r.Cagua},       {"Nscim", r.Nscim},   {"Vpare", r.Vpare},   {"Npare", r.Npare},
        {"Vpbrt", r.Vpbrt},       {"Nbrt", r.Nbrt},
    };
    const auto it = fields.find(name);
    if (it == fields.end()) ADD_FAILURE() << "no such quantity: " << name;
    return it == fields.end() ? NAN : it->second;
}

// Fields and plain numbers joined by '*' and '/', worked left to right.
double evaluate(const Mark& m) {
    const MixRow& row = mix_table.at(static_cast<size_t>(m.mix - 1));
    const MixResults r = compute_quantities(row, static_cast<float>(m.vc));
    const std::regex term(R"(([*/]?)([A-Za-z][A-Za-z0-9]*|[0-9]+(?:\.[0-9]+)?))");
    double value = 1;
    for (auto it = std::sregex_iterator(m.q.begin(), m.q.end(), term); it != std::sregex_iterator();
         ++it) {
        const std::string name = (*it)[2];
        const double x = std::isdigit(static_cast<unsigned char>(name[0])) ? std::stod(name)
                                                                           : field(name, row, r);
        value = (*it)[1] == "/" ? value / x : value * x;
    }
    return value;
}

// The value written as the page writes it: as many decimals as its text has.
std::string as_shown(double value, const std::string& text, bool round_up) {
    const size_t point = text.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
    if (round_up) value = std::ceil(value * std::pow(10, decimals)) / std::pow(10, decimals);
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

TEST(HelpPage, EveryMarkedFigureIsTheProgramsOwn) {
    for (const Mark& m : marks()) {
        SCOPED_TRACE(m.q + " of mix " + std::to_string(m.mix) + ", volume " + std::to_string(m.vc) +
                     (m.english ? ", English" : ", Portuguese"));
        if (is_box_base(m.q)) continue;
        ASSERT_GE(m.mix, 1);
        ASSERT_LE(m.mix, 5);
        if (is_banner_figure(m.q)) {
            const BannerMix banner = banner_mix(m.mix);
            const std::string wanted = m.q == "proportion" ? banner.proportion
                                       : m.q == "fck"      ? std::to_string(banner.fck)
                                                           : std::to_string(banner.fc28);
            EXPECT_EQ(m.text, wanted);
            continue;
        }
        if (m.round_to_5) {
            EXPECT_EQ(m.text, std::to_string(5 * std::lround(evaluate(m) / 5)));
            continue;
        }
        EXPECT_EQ(m.text, as_shown(evaluate(m), m.text, m.round_up));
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

TEST(HelpPage, BothLanguagesShowEveryMixAndTheWorkedExample) {
    std::set<std::tuple<bool, std::string, int, double>> shown;
    for (const Mark& m : marks())
        shown.insert({m.english, m.q, m.mix, m.vc});
    const char* per_mix[] = {"proportion", "fck",    "fc28",  "Caguaps", "Ccim1",
                             "Nscim",      "Care1",  "Cbrt1", "Cagua1",  "hpare",
                             "hbrt",       "Npare1", "Nbrt1", "Vpare",   "Vpbrt"};
    // With the water-cement ratio of every mix.
    const char* per_mix_page[] = {"Caguaps/50"};
    // The report's figures, and what to buy: bags after the waste allowance,
    // damp sand and each gravel as the boxes measure them.
    const char* worked[] = {"Ccim",
                            "Nscim",
                            "Care",
                            "Cbrt",
                            "Cagua",
                            "Npare",
                            "Nbrt",
                            "Nscim*1.1",
                            "Nscim*Npare1",
                            "Nscim*Npare1*Vpare",
                            "Nscim*Nbrt1*Vpbrt"};
    // The weights of a full sand box and a full gravel box.
    const char* box_weights[] = {"Vpare*1.2", "Vpare*1.3", "Vpbrt*1.4", "Vpbrt*1.5"};
    for (bool english : {false, true}) {
        for (int mix = 1; mix <= 5; ++mix) {
            for (const char* q : per_mix)
                EXPECT_TRUE(shown.count({english, q, mix, 1.0})) << q << " " << mix << english;
            for (const char* q : per_mix_page)
                EXPECT_TRUE(shown.count({english, q, mix, 1.0})) << q << " " << mix << english;
        }
        for (const char* q : worked)
            EXPECT_TRUE(shown.count({english, q, 2, 2.5})) << q << english;
        for (const char* q : box_weights)
            EXPECT_TRUE(shown.count({english, q, 2, 1.0})) << q << english;
    }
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
