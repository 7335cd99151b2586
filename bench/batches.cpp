// The benchmark's batches of answers, and the number texts that the floor
// writes for them, made here once so that neither is worked out twice.
//
//   batches input KIND N   the answers of N calculations on standard output
//   batches texts          the floor's C header of number texts
//   batches misses KIND N  conversions per calculation that the program's
//                          cache of number texts makes for the batch, and
//                          the values per calculation seen for the first time
//
// KIND is "same" (every calculation mix 2 with volume 2.5, so the program's
// cache of number texts answers nearly every value) or "varied" (each
// calculation of a period its own mix and volume, so that no figure rests on
// that cache). Both begin with the help answer and end with a stop answer.
// The number texts are the program's own: its formulas and its number text,
// from the volumes read as its input reads them.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "item_reader.h"
#include "mix_table.h"
#include "number_text.h"
#include "results_report.h"

namespace {

// The varied batch repeats after this many calculations: far more values
// than the program's cache holds, few enough for the floor to carry them.
constexpr int period = 1000;

struct Answers {
    int mix;
    std::string volume;
};

Answers answers(bool varied, int calculation) {
    if (!varied) return {2, "2.5"};
    const int k = (calculation - 1) % period + 1;
    char volume[32];
    std::snprintf(volume, sizeof volume, "%.3f", 0.25 + (k * 7919 % 100003) / 997.0);
    return {k % 5 + 1, volume};
}

// The 20 values of a calculation whose number texts the memo shows, in order.
std::array<float, 20> values_of(const Answers& a) {
    const auto Ntraco = static_cast<float>(a.mix);
    const auto Vc = static_cast<float>(
        textio::item_to_real(a.volume.c_str(), static_cast<int>(a.volume.size())));
    calc::Calculation c;
    calc::calculate_mix(c, Ntraco, Vc);
    const calc::MixRow& r = c.row;
    const calc::MixResults& q = c.results;
    static_assert(20 == 2 + calc::result_line_count);
    return {Ntraco,  Vc,      r.Npare1, r.hpare,  r.Nbrt1, r.hbrt, r.Caguaps,
            r.Ccim1, r.Care1, r.Cbrt1,  r.Cagua1, q.Ccim,  q.Care, q.Cbrt,
            q.Cagua, q.Nscim, q.Vpare,  q.Npare,  q.Vpbrt, q.Nbrt};
}

std::vector<std::string> texts_of(const Answers& a) {
    std::vector<std::string> texts;
    for (const float v : values_of(a))
        texts.emplace_back(textio::make_number_text(v, 7, true).view());
    return texts;
}

void write_misses(bool varied, int n) {
    textio::NumberTextCache cache;
    // A cache without limit converts each value once: the misses no cache avoids.
    std::unordered_set<uint32_t> seen;
    for (int i = 1; i <= n; ++i) {
        const Answers a = answers(varied, i);
        for (const float v : values_of(a)) {
            cache.text_of(v);
            seen.insert(textio::float_bits(v));
        }
    }
    std::printf("%.2f %.2f\n", static_cast<double>(cache.conversions()) / n,
                static_cast<double>(seen.size()) / n);
}

void write_input(bool varied, int n) {
    std::printf("x\n");
    for (int i = 1; i <= n; ++i) {
        const Answers a = answers(varied, i);
        std::printf("%d\n%s\n%s\n", a.mix, a.volume.c_str(), i < n ? "C" : "S");
    }
}

// A calculation's texts as the floor's header holds them: the 20 texts back
// to back (in the record itself, so that the table holds no pointer), and
// where each begins and the last ends.
std::string calculation_entry(const Answers& a) {
    std::string bytes;
    std::string offsets;
    for (const std::string& text : texts_of(a)) {
        offsets += std::to_string(bytes.size()) + ", ";
        bytes += text;
    }
    return "{\"" + bytes + "\", {" + offsets + std::to_string(bytes.size()) + "}}";
}

void write_texts() {
    std::printf(
        "/* Made by bench/batches.cpp: the number texts of the benchmark's batches,\n"
        " * 20 a calculation back to back, and where each begins. */\n"
        "enum { floor_period = %d, floor_texts = 20 };\n"
        "struct floor_calculation {\n"
        "    char bytes[floor_texts * 14 + 1];\n"
        "    unsigned short at[floor_texts + 1];\n"
        "};\n",
        period);
    std::printf("static const struct floor_calculation floor_same = %s;\n",
                calculation_entry(answers(false, 1)).c_str());
    std::printf("static const struct floor_calculation floor_varied[floor_period] = {\n");
    for (int k = 1; k <= period; ++k)
        std::printf("    %s,\n", calculation_entry(answers(true, k)).c_str());
    std::printf("};\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "texts") {
        write_texts();
        return 0;
    }
    const std::string_view mode = argc == 4 ? argv[1] : "";
    if (mode == "input" || mode == "misses") {
        const std::string_view kind = argv[2];
        const int n = std::atoi(argv[3]);
        if ((kind == "same" || kind == "varied") && n > 0) {
            if (mode == "input") write_input(kind == "varied", n);
            if (mode == "misses") write_misses(kind == "varied", n);
            return 0;
        }
    }
    std::fprintf(stderr, "usage: %s input|misses same|varied N | %s texts\n", argv[0], argv[0]);
    return 2;
}
