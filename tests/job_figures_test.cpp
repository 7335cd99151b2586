// The job's figures against jobs worked by hand: each shape, counts, several
// mixes, 25 kg bags, a last load rounded up, a mixer by its drum and by its
// bags, a mixer too small, prices absent or partial, and the roundings that
// binary fractions would push a step too far.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "job_figures.h"
#include "job_limits.h"
#include "piece_volume.h"
#include "rounding.h"
#include "share_text.h"

namespace job {
namespace {

Piece piece(int mix, Shape shape, int count = 1, std::optional<Element> element = std::nullopt,
            std::string name = "") {
    return Piece{std::move(name), element, mix, shape, count};
}

Job job_of(std::vector<Piece> pieces, Mixer mixer = ByHand{}, int bag_kg = 50) {
    Job j;
    j.pieces = std::move(pieces);
    j.mixer = mixer;
    j.bag_kg = bag_kg;
    return j;
}

JobFigures figures_of(const Job& j) {
    auto result = figure_job(j);
    if (const auto* refusal = std::get_if<Refusal>(&result))
        ADD_FAILURE() << refusal->field << ": " << refusal->reason;
    return std::get<JobFigures>(result);
}

// A mix's plan as worked by hand: its volume, its cement in half bags and
// how the loads take it.
struct MixExpected {
    int mix;
    int64_t litres;
    int64_t half_bags;
    int64_t load_half_bags;
    int64_t full_loads;
    int64_t last_half_bags;  // 0: no smaller last load
    int64_t leftover_litres;
};

// The list: bags, hundredths of m³, latas, litres of water.
struct ListExpected {
    int64_t cement_bags;
    int64_t sand_hundredths;
    int64_t sand_latas;
    int64_t gravel_hundredths;
    int64_t gravel_latas;
    int64_t water_litres;
};

struct JobCase {
    const char* what;
    Job job;
    std::vector<MixExpected> mixes;
    ListExpected list;
};

std::vector<JobCase> hand_worked_jobs() {
    return {
        // 2 x 0.2 x 0.4 x 0.5 is 0.08000000000000002 in binary: 80 litres.
        // Nscim 0.5504 opens one bag; 55 kg with the allowance buy two.
        {"two boxes are 80 litres, not 81",
         job_of({piece(2, Box{0.20, 0.40, 0.50}, 2)}),
         {{2, 80, 2, 2, 1, 0, 65}},
         {2, 10, 6, 6, 4, 31}},
        // 7.267 m³ of mix 2: Nscim 49.99696, 50 bags; 2500 kg x 1.1 is
        // 2750.0000000000005 kg, 55 bags, not 56.
        {"fifty bags and ten per cent are 55",
         job_of({piece(2, KnownVolume{7.267})}),
         {{2, 7267, 100, 2, 50, 0, 0}},
         {55, 498, 277, 292, 162, 1525}},
        // 8 piles of 0.25 m x 2 m (0.7854 m³), a flight of 5 steps 1.2 m wide
        // (0.3509 m³) and three known 0.5 m³: 2.637 m³ of mix 3. In a 400 L
        // drum one bag of mix 3 (213.6 L loose) fits 320 L, a bag and a half
        // (320.5 L) does not.
        {"each shape, counts, a 400 litre drum",
         job_of({piece(3, Cylinder{0.25, 2.0}, 8, Element::estaca),
                 piece(3, Stairs{1.2, 5, 0.18, 0.28, 0.10}, 1, Element::escada),
                 piece(3, KnownVolume{0.5}, 3)},
                DrumLitres{400}),
         {{3, 2637, 40, 2, 20, 0, 37}},
         {22, 199, 111, 98, 55, 550}},
        // A 1.2 m³ slab of mix 4: Nscim 9.288, 19 half bags; by hand one 25 kg
        // bag a batch; 475 kg x 1.1 = 522.5 kg, 21 bags of 25 kg.
        {"25 kg bags by hand",
         job_of({piece(4, Box{4, 3, 0.10}, 1, Element::laje)}, ByHand{}, 25),
         {{4, 1200, 19, 1, 19, 0, 27}},
         {21, 71, 40, 56, 31, 233}},
        // 2.359 m³ of mix 2: Nscim 16.22992, 16 and a half bags: 16 loads of
        // one bag and a last one of half a bag, which makes 39 litres more.
        {"the last load rounded up to half a bag",
         job_of({piece(2, KnownVolume{2.359})}, DrumLitres{400}),
         {{2, 2359, 33, 2, 16, 1, 39}},
         {19, 165, 92, 97, 54, 504}},
        // 0.35 m³ of mix 5: Nscim 3.598, 4 bags: two loads of a bag and a
        // half and a last one of one bag.
        {"a bag and a half a load",
         job_of({piece(5, KnownVolume{0.35})}, HalfBagsPerLoad{3}),
         {{5, 350, 8, 3, 2, 2, 39}},
         {5, 20, 12, 16, 9, 88}},
        // Mixes in the order each first appears; mix 1 takes half a bag in a
        // 400 L drum (a bag is 324 L loose), mixes 3 and 2 a whole bag.
        {"several mixes in their first order",
         job_of({piece(3, KnownVolume{0.3}), piece(1, KnownVolume{0.3}), piece(3, KnownVolume{0.2}),
                 piece(2, KnownVolume{0.25})},
                DrumLitres{400}),
         {{3, 500, 8, 2, 4, 0, 35}, {1, 300, 3, 1, 3, 0, 5}, {2, 250, 4, 2, 2, 0, 41}},
         {9, 79, 44, 46, 26, 231}},
        // A 150 litre drum takes half a bag of mix 2 (115.5 L loose of 120).
        {"a 150 litre drum takes half a bag of mix 2",
         job_of({piece(2, KnownVolume{1.0})}, DrumLitres{150}),
         {{2, 1000, 14, 1, 14, 0, 17}},
         {8, 70, 39, 41, 23, 214}},
    };
}

TEST(JobFigures, HandWorkedJobs) {
    for (const JobCase& c : hand_worked_jobs()) {
        SCOPED_TRACE(c.what);
        const JobFigures f = figures_of(c.job);
        ASSERT_EQ(f.mixes.size(), c.mixes.size());
        ASSERT_EQ(f.plan.mixes.size(), c.mixes.size());
        for (std::size_t k = 0; k < c.mixes.size(); ++k) {
            const MixExpected& want = c.mixes[k];
            const MixPlan& plan = f.plan.mixes[k];
            EXPECT_EQ(f.mixes[k].mix, want.mix);
            EXPECT_EQ(f.mixes[k].litres, want.litres);
            EXPECT_EQ(plan.total_half_bags, want.half_bags);
            EXPECT_EQ(plan.full.half_bags, want.load_half_bags);
            EXPECT_EQ(plan.full_loads, want.full_loads);
            EXPECT_EQ(plan.last ? plan.last->half_bags : 0, want.last_half_bags);
            EXPECT_EQ(std::llround(plan.leftover_m3 * 1000), want.leftover_litres);
        }
        const PurchaseList& list = f.list;
        EXPECT_EQ(list.line(Material::cement).quantity, c.list.cement_bags);
        EXPECT_EQ(list.line(Material::sand).quantity, c.list.sand_hundredths);
        EXPECT_EQ(list.line(Material::sand).latas, c.list.sand_latas);
        EXPECT_EQ(list.line(Material::gravel1).quantity, c.list.gravel_hundredths);
        EXPECT_EQ(list.line(Material::gravel1).latas, c.list.gravel_latas);
        EXPECT_EQ(list.line(Material::gravel2).quantity, c.list.gravel_hundredths);
        EXPECT_EQ(list.line(Material::water).quantity, c.list.water_litres);
    }
}

TEST(JobFigures, AMixVolumeIsReadAsTypedWithAPoint) {
    const JobFigures f = figures_of(job_of({piece(2, Box{0.20, 0.40, 0.50}, 2)}));
    EXPECT_EQ(f.mixes[0].volume_answer, "0.080");
    EXPECT_EQ(f.mixes[0].calculation.Vc, 0.08f);
    // The report's figures as the report writes them.
    EXPECT_EQ(f.mixes[0].report.hpare, 28.7);
    EXPECT_EQ(f.mixes[0].report.Nscim, 0.5504);
    EXPECT_EQ(f.mixes[0].report.Vpare, 45.2025);
}

TEST(JobFigures, LoadsMeasureWholeBagsInBoxesAndEveryLoadInHalfLatas) {
    const JobFigures f = figures_of(job_of({piece(2, KnownVolume{2.359})}, DrumLitres{400}));
    const MixPlan& plan = f.plan.mixes[0];
    // One bag of mix 2: 2 boxes of sand (90.405 L, 5 latas), 1 of each gravel
    // (52.92 L, 3 latas: 2.94 to the nearest half), 30.5 L of water at most.
    EXPECT_EQ(plan.full.sand_boxes, 2);
    EXPECT_EQ(plan.full.gravel_boxes, 1);
    EXPECT_EQ(plan.full.sand_half_latas, 10);
    EXPECT_EQ(plan.full.gravel_half_latas, 6);
    EXPECT_DOUBLE_EQ(plan.full.water_litres, 30.5);
    // Half a bag has no whole boxes of gravel: latas only (45.2 L: 2.5 latas).
    ASSERT_TRUE(plan.last);
    EXPECT_FALSE(plan.last->sand_boxes);
    EXPECT_FALSE(plan.last->gravel_boxes);
    EXPECT_EQ(plan.last->sand_half_latas, 5);
    EXPECT_EQ(plan.last->gravel_half_latas, 3);
}

TEST(JobFigures, AMixerTooSmallIsRefusedWithTheSizeTheMixNeeds) {
    // Half a bag of mix 1 is 162 L loose; at four fifths of the drum that
    // needs 202.5 litres: 203.
    const auto result =
        figure_job(job_of({piece(2, KnownVolume{1}), piece(1, KnownVolume{1})}, DrumLitres{150}));
    const auto* refusal = std::get_if<Refusal>(&result);
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->field, "betoneira_l");
    EXPECT_NE(refusal->reason.find("traço 1"), std::string::npos) << refusal->reason;
    EXPECT_NE(refusal->reason.find("ao menos 203 litros"), std::string::npos) << refusal->reason;
    EXPECT_TRUE(std::holds_alternative<JobFigures>(
        figure_job(job_of({piece(1, KnownVolume{1})}, DrumLitres{203}))));
    EXPECT_TRUE(std::holds_alternative<Refusal>(
        figure_job(job_of({piece(1, KnownVolume{1})}, DrumLitres{202}))));
    // With 25 kg bags the least a load takes is one such bag.
    const auto small = figure_job(job_of({piece(1, KnownVolume{1})}, DrumLitres{150}, 25));
    ASSERT_TRUE(std::holds_alternative<Refusal>(small));
    EXPECT_NE(std::get<Refusal>(small).reason.find("não leva um saco de 25 kg do traço 1"),
              std::string::npos)
        << std::get<Refusal>(small).reason;
}

TEST(JobFigures, PricesGiveEachLineItsCostAndATotalOnlyWhenAllAreGiven) {
    Job j = job_of({piece(2, KnownVolume{2.359})}, DrumLitres{400});
    j.prices.cement_bag = 3890;
    {
        // Cement alone: its cost, no total, the others named as unpriced.
        const JobFigures f = figures_of(j);
        EXPECT_EQ(f.list.line(Material::cement).cost, 19 * 3890);
        EXPECT_FALSE(f.list.line(Material::sand).cost);
        EXPECT_FALSE(f.cost.total);
        EXPECT_EQ(f.cost.unpriced.size(), 3u);
        EXPECT_NE(share_text(j, f, "").find("Total: falta o preço de areia, brita 1, brita 2."),
                  std::string::npos);
    }
    j.prices.sand_m3 = 12000;
    j.prices.gravel1_m3 = 13550;
    j.prices.gravel2_m3 = 12999;
    j.prices.ready_mixed_m3 = 52000;
    const JobFigures f = figures_of(j);
    // 1.65 m³ x R$ 120 = R$ 198; 0.97 x 135.50 = 131.435, 131.44; 0.97 x
    // 129.99 = 126.0903, 126.09; ready-mixed 2.359 x 520 = 1226.68.
    EXPECT_EQ(f.list.line(Material::sand).cost, 19800);
    EXPECT_EQ(f.list.line(Material::gravel1).cost, 13144);
    EXPECT_EQ(f.list.line(Material::gravel2).cost, 12609);
    EXPECT_EQ(f.cost.total, 73910 + 19800 + 13144 + 12609);
    EXPECT_EQ(f.cost.ready_mixed, 122668);
    EXPECT_EQ(f.list.line(Material::gravel1).cost_arithmetic, "0,97 m³ × R$ 135,50 = R$ 131,44");
    // No prices: no cost anywhere.
    const JobFigures bare = figures_of(job_of({piece(2, KnownVolume{1})}));
    EXPECT_FALSE(bare.cost.total);
    EXPECT_FALSE(bare.cost.ready_mixed);
    EXPECT_EQ(share_text(job_of({piece(2, KnownVolume{1})}), bare, "").find("R$"),
              std::string::npos);
}

TEST(JobFigures, TheCementLeftOverIsTheAllowanceInClosedBags) {
    // 16.5 bags opened of 19 bought: two closed and half an open one.
    const JobFigures f = figures_of(job_of({piece(2, KnownVolume{2.359})}, DrumLitres{400}));
    EXPECT_EQ(f.cement_left.closed_bags, 2);
    EXPECT_TRUE(f.cement_left.half_bag_open);
    EXPECT_EQ(f.cement_left.text,
              "Da compra sobram 2 sacos fechados de cimento e meio saco aberto.");
}

TEST(JobFigures, TheConcreteLeftOverIsSaidInTheNumberItHas) {
    // Half a bag of mix 2 makes 72.67 litres: 72 litres leave one over, 70 three.
    const struct {
        double volume_m3;
        const char* said;
    } cases[] = {
        {0.072,
         "Sobra cerca de 1 litro de concreto (0,001 m³) além do volume, da última betonada."},
        {0.070,
         "Sobram cerca de 3 litros de concreto (0,003 m³) além do volume, da última betonada."},
    };
    for (const auto& c : cases) {
        const JobFigures f = figures_of(job_of({piece(2, KnownVolume{c.volume_m3})}));
        const std::vector<std::string>& lines = f.plan.mixes.at(0).lines;
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.said), lines.end()) << c.said;
    }
}

TEST(JobFigures, StructuralPiecesCarryTheWarningInTheListThePlanAndThePieces) {
    const Job j = job_of({piece(3, Box{0.8, 0.8, 0.3}, 4, Element::sapata, "Sapatas"),
                          piece(3, Box{10, 1, 0.07}, 1, Element::calcada, "Calçada")});
    const JobFigures f = figures_of(j);
    EXPECT_TRUE(f.pieces[0].structural);
    EXPECT_FALSE(f.pieces[1].structural);
    const std::string text = share_text(j, f, "");
    EXPECT_NE(text.find("Inclui peças estruturais (Sapatas (sapata))"), std::string::npos);
    EXPECT_NE(text.find("Atenção, peça estrutural: Sapatas (sapata). Siga o projeto de um "
                        "engenheiro, com concreto dosado em massa ou usinado"),
              std::string::npos);
    EXPECT_NE(text.find("4 × 0,80 × 0,80 × 0,30 m = 0,768 m³ — estrutural"), std::string::npos);
    EXPECT_NE(text.find(structural_warning), std::string::npos);
}

TEST(JobFigures, AJobOverTenThousandCubicMetresIsRefused) {
    const auto over = figure_job(job_of({piece(2, Box{1000, 10, 1}, 1), piece(2, KnownVolume{1})}));
    ASSERT_TRUE(std::holds_alternative<Refusal>(over));
    EXPECT_EQ(std::get<Refusal>(over).field, "pecas");
    EXPECT_TRUE(
        std::holds_alternative<JobFigures>(figure_job(job_of({piece(2, Box{1000, 10, 1})}))));
    // Pieces that add up to 10.000 m³ as decimals are within the limit,
    // though their binary sum is 10000.000000000002; a litre over it is not,
    // and the refusal says by how much.
    EXPECT_TRUE(std::holds_alternative<JobFigures>(
        figure_job(job_of({piece(2, Box{657.24, 53.76, 0.1}), piece(2, Box{667.52, 28.39, 0.23}),
                           piece(2, KnownVolume{2107.972416})}))));
    const auto litre_over =
        figure_job(job_of({piece(2, KnownVolume{6000}), piece(1, KnownVolume{4000.0001})}));
    ASSERT_TRUE(std::holds_alternative<Refusal>(litre_over));
    EXPECT_EQ(std::get<Refusal>(litre_over).reason,
              "A obra soma 10.000,001 m³; o limite é de 10.000 m³.");
}

TEST(JobFigures, AMixOfNoWholeLitreOpensNoCement) {
    // Measures so small that the mix is within a millionth of no litre at
    // all: no bag bought, and the plan opens none either.
    const JobFigures f = figures_of(job_of({piece(2, Cylinder{0.00001, 0.001}, 1)}));
    EXPECT_EQ(f.mixes[0].litres, 0);
    EXPECT_EQ(f.list.line(Material::cement).quantity, 0);
    EXPECT_EQ(f.plan.mixes[0].lines[0],
              "Traço 2 (1:2:3, fck 15 MPa), 0,000 m³: 0 sacos de cimento em 0 betonadas.");
}

TEST(PieceVolume, ArithmeticInBrazilianNotation) {
    const struct {
        Piece piece;
        const char* text;
    } cases[] = {
        {piece(2, Box{0.30, 0.30, 0.40}, 8), "8 × 0,30 × 0,30 × 0,40 m = 0,288 m³"},
        {piece(2, Box{1.5, 1.5, 0.05}), "1,50 × 1,50 × 0,05 m = 0,1125 m³"},
        {piece(2, Box{0.125, 1, 1}), "0,125 × 1,00 × 1,00 m = 0,125 m³"},
        {piece(2, Cylinder{0.25, 0.5}, 8), "8 × π × 0,25² ÷ 4 × 0,50 m ≈ 0,196 m³"},
        {piece(2, Stairs{1.0, 3, 0.17, 0.28, 0.08}),
         "1,00 × (3 × 0,17 × 0,28 ÷ 2 + 0,08 × 3 × √(0,17² + 0,28²)) m ≈ 0,150 m³"},
        {piece(2, KnownVolume{0.5}), "0,50 m³"},
        {piece(2, KnownVolume{0.5}, 3), "3 × 0,50 m³ = 1,500 m³"},
        {piece(2, Box{0.01, 0.01, 0.001}), "0,01 × 0,01 × 0,001 m < 0,001 m³"},
        {piece(2, KnownVolume{0.0001}), "0,0001 m³"},
        {piece(2, KnownVolume{0.0000001}), "< 0,000001 m³"},
        {piece(2, Box{1000, 10, 1}, 1), "1.000,00 × 10,00 × 1,00 m = 10.000,000 m³"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(piece_arithmetic(c.piece), c.text);
}

TEST(Rounding, AFigureWithinAMillionthOfAStepIsThatStep) {
    EXPECT_EQ(litres_up(2 * 0.20 * 0.40 * 0.50), 80);
    EXPECT_EQ(litres_up(0.0801), 81);
    EXPECT_EQ(bags_up(50 * 50 * 1.1, 50), 55);
    EXPECT_EQ(bags_up(2501, 50), 51);
    EXPECT_EQ(half_bags_up(17.2), 35);
    EXPECT_EQ(half_bags_up(17.5000000001), 35);
    EXPECT_EQ(half_bags_up(17.50001), 36);
    EXPECT_EQ(hundredths_up(0.1 + 0.2), 30);
    EXPECT_EQ(hundredths_up(0.30001), 31);
    EXPECT_EQ(latas_up(36.0000000001), 2);
    EXPECT_EQ(half_latas_nearest(52.92), 6);
    EXPECT_EQ(half_latas_nearest(4.4), 0);
    EXPECT_EQ(centavos_nearest(97, 13550, 100), 13144);
}

TEST(Elements, NamesMatchWithOrWithoutAccentsInEitherCase) {
    EXPECT_EQ(find_element("calçada"), Element::calcada);
    EXPECT_EQ(find_element("calcada"), Element::calcada);
    EXPECT_EQ(find_element("CALÇADA"), Element::calcada);
    EXPECT_EQ(find_element("base de mourao"), Element::base_de_mourao);
    EXPECT_EQ(find_element("Viga Baldrame"), Element::viga_baldrame);
    EXPECT_FALSE(find_element("pilar"));
    EXPECT_FALSE(find_element("calçada "));
    for (const ElementInfo& info : elements())
        EXPECT_EQ(find_element(info.name), info.element) << info.name;
}

TEST(JobLimits, EveryRangeRefusesItsEdgeAndTakesTheValueInside) {
    const struct {
        Check check;
        bool refused;
    } cases[] = {
        {check_length("x", 0), true},
        {check_length("x", 0.001), false},
        {check_length("x", 1000), false},
        {check_length("x", 1000.0001), true},
        {check_length("x", NAN), true},
        {check_count("x", 0), true},
        {check_count("x", 1), false},
        {check_count("x", 10000), false},
        {check_count("x", 10001), true},
        {check_count("x", 2.5), true},
        {check_count("x", 2.0000001), true},
        {check_mix("x", 0), true},
        {check_mix("x", 5), false},
        {check_mix("x", 2.5), true},
        {check_bag_kg("x", 25), false},
        {check_bag_kg("x", 40), true},
        {check_allowance("x", 0), false},
        {check_allowance("x", 100), false},
        {check_allowance("x", -1), true},
        {check_allowance("x", 100.5), true},
        {check_price("x", 38.9), false},
        {check_price("x", 0), false},
        {check_price("x", -0.01), true},
        {check_price("x", 38.905), true},
        {check_known_volume("x", 10000), false},
        {check_known_volume("x", 0), true},
        {check_drum_litres("x", 150), false},
        {check_drum_litres("x", 0), true},
        {check_bags_per_load("x", 1.5, 50), false},
        {check_bags_per_load("x", 0.25, 50), true},
        {check_bags_per_load("x", 10, 50), false},
        {check_bags_per_load("x", 10.5, 50), true},
        {check_bags_per_load("x", 1.5, 25), true},
        {check_bags_per_load("x", 20, 25), false},
        {check_name("x", std::string(200, 'a')), false},
        {check_name("x", std::string(201, 'a')), true},
        {check_name("x", "linha\nquebrada"), true},
        {check_element_shape("x", Element::estaca, ShapeKind::box), true},
        {check_element_shape("x", Element::estaca, ShapeKind::known_volume), false},
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_EQ(cases[k].check.has_value(), cases[k].refused) << "case " << k;
        if (cases[k].check) {
            EXPECT_EQ(cases[k].check->field, "x");
        }
    }
}

}  // namespace
}  // namespace job
