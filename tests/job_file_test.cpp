// The job file's reader: a full file read into the job it describes, and
// every kind of refusal naming its field; one field checked alone as the
// reader checks it.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "job_file_reader.h"

namespace job {
namespace {

const char* const full_file = R"({
  "nome": "Quintal",
  "folga_pct": 5,
  "saco_kg": 25,
  "betoneira_sacos": 3,
  "precos": {"cimento_saco": 21.9, "areia_m3": 120, "brita1_m3": 135.5, "brita2_m3": 0,
             "usinado_m3": 520},
  "pecas": [
    {"nome": "Calçada", "elemento": "CALCADA", "traco": 2, "forma": "caixa",
     "comprimento_m": 12, "largura_m": 1.2, "altura_m": 0.07},
    {"elemento": "estaca", "traco": 3.0, "forma": "cilindro", "quantidade": 8,
     "diametro_m": 0.25, "altura_m": 2},
    {"traco": 2, "forma": "escada", "largura_m": 1, "degraus": 3, "espelho_m": 0.17,
     "piso_m": 0.28, "espessura_m": 0.08},
    {"traco": 1, "forma": "volume", "volume_m3": 0.5, "elemento": "sapata"}
  ]
})";

TEST(JobFile, ReadsEveryFieldIntoTheJob) {
    const auto read = read_job(full_file);
    ASSERT_TRUE(std::holds_alternative<Job>(read)) << std::get<Refusal>(read).field;
    const Job& j = std::get<Job>(read);
    EXPECT_EQ(j.name, "Quintal");
    EXPECT_EQ(j.allowance_pct, 5);
    EXPECT_EQ(j.bag_kg, 25);
    ASSERT_TRUE(std::holds_alternative<HalfBagsPerLoad>(j.mixer));
    EXPECT_EQ(std::get<HalfBagsPerLoad>(j.mixer).half_bags, 3);
    EXPECT_EQ(j.prices.cement_bag, 2190);
    EXPECT_EQ(j.prices.gravel1_m3, 13550);
    EXPECT_EQ(j.prices.gravel2_m3, 0);
    EXPECT_EQ(j.prices.ready_mixed_m3, 52000);
    ASSERT_EQ(j.pieces.size(), 4u);
    EXPECT_EQ(j.pieces[0].element, Element::calcada);
    EXPECT_EQ(j.pieces[0].name, "Calçada");
    EXPECT_EQ(std::get<Box>(j.pieces[0].shape).width_m, 1.2);
    EXPECT_EQ(j.pieces[1].mix, 3);
    EXPECT_EQ(j.pieces[1].count, 8);
    EXPECT_EQ(std::get<Cylinder>(j.pieces[1].shape).diameter_m, 0.25);
    EXPECT_EQ(std::get<Stairs>(j.pieces[2].shape).steps, 3);
    EXPECT_EQ(std::get<Stairs>(j.pieces[2].shape).slab_m, 0.08);
    EXPECT_EQ(j.pieces[2].count, 1);
    EXPECT_EQ(std::get<KnownVolume>(j.pieces[3].shape).volume_m3, 0.5);
    // Unless given: 10 % allowance, 50 kg bags, by hand.
    const Job bare = std::get<Job>(read_job(R"({"pecas": [{"traco": 1, "forma": "volume",
                                                             "volume_m3": 1}]})"));
    EXPECT_EQ(bare.allowance_pct, 10);
    EXPECT_EQ(bare.bag_kg, 50);
    EXPECT_TRUE(std::holds_alternative<ByHand>(bare.mixer));
    EXPECT_TRUE(std::holds_alternative<DrumLitres>(std::get<Job>(read_job(R"({"betoneira_l": 150,
        "pecas": [{"traco": 1, "forma": "volume", "volume_m3": 1}]})"))
                                                       .mixer));
}

// A piece that is good but for what a case puts in its place.
std::string with_piece(const std::string& piece) {
    return R"({"pecas": [{"traco": 2, "forma": "volume", "volume_m3": 1}, )" + piece + "]}";
}

const std::string box = R"("traco": 2, "forma": "caixa", "comprimento_m": 1, "largura_m": 1)";

TEST(JobFile, EveryRefusalNamesItsField) {
    const struct {
        std::string text;
        const char* field;
        const char* reason;  // a part of the reason
    } cases[] = {
        {"", "", "vazio"},
        {"{\"pecas\": [", "", "não é JSON válido: erro na linha 1, coluna 12"},
        {"{\n  \"pecas\": [x]\n}", "", "linha 2, coluna 13"},
        {"[]", "", "objeto JSON"},
        {R"({"pecas": []})", "pecas", "ao menos uma peça"},
        {R"({"nome": "x"})", "pecas", "obrigatório"},
        {R"({"pecas": {}})", "pecas", "lista"},
        {R"({"peças": []})", "peças", "desconhecido"},
        {with_piece("3"), "pecas[1]", "objeto"},
        {with_piece("{" + box + R"(, "altura_m": "2,5"})"), "pecas[1].altura_m", "não um texto"},
        {with_piece("{" + box + R"(, "altura_m": true})"), "pecas[1].altura_m", "número"},
        {with_piece("{" + box + "}"), "pecas[1].altura_m", "obrigatório"},
        {with_piece("{" + box + R"(, "altura_m": 0})"), "pecas[1].altura_m", "maior que 0"},
        {with_piece("{" + box + R"(, "altura_m": 1000.5})"), "pecas[1].altura_m", "1.000"},
        {with_piece("{" + box + R"(, "altura_m": -1})"), "pecas[1].altura_m", "maior que 0"},
        {with_piece("{" + box + R"(, "altura_m": 1, "quantidade": 2.5})"), "pecas[1].quantidade",
         "inteiro"},
        {with_piece("{" + box + R"(, "altura_m": 1, "quantidade": 0})"), "pecas[1].quantidade",
         "inteiro de 1 a 10.000"},
        {with_piece("{" + box + R"(, "altura_m": 1, "diametro_m": 1})"), "pecas[1].diametro_m",
         "não usa"},
        {with_piece("{" + box + R"(, "altura_m": 1, "cor": 1})"), "pecas[1].cor", "desconhecido"},
        {with_piece("{" + box + R"(, "altura_m": 1, "altura_m": 2})"), "pecas[1].altura_m",
         "duas vezes"},
        {with_piece(R"({"forma": "volume", "volume_m3": 1})"), "pecas[1].traco", "obrigatório"},
        {with_piece(R"({"traco": 6, "forma": "volume", "volume_m3": 1})"), "pecas[1].traco",
         "1, 2, 3, 4 ou 5"},
        {with_piece(R"({"traco": 2.5, "forma": "volume", "volume_m3": 1})"), "pecas[1].traco",
         "1, 2, 3, 4 ou 5"},
        {with_piece(R"({"traco": 2, "volume_m3": 1})"), "pecas[1].forma", "obrigatório"},
        {with_piece(R"({"traco": 2, "forma": "cubo"})"), "pecas[1].forma", "\"caixa\""},
        {with_piece(R"({"traco": 2, "forma": "volume", "volume_m3": 10001})"), "pecas[1].volume_m3",
         "10.000"},
        {with_piece(R"({"traco": 2, "forma": "volume", "volume_m3": 1, "elemento": "pilar"})"),
         "pecas[1].elemento", "desconhecido"},
        {with_piece(R"({"traco": 2, "forma": "volume", "volume_m3": 1, "elemento": 3})"),
         "pecas[1].elemento", "texto"},
        {with_piece(R"({"traco": 2, "forma": "escada", "largura_m": 1, "degraus": 2.5,
                        "espelho_m": 0.17, "piso_m": 0.28, "espessura_m": 0.08})"),
         "pecas[1].degraus", "inteiro"},
        {with_piece(R"({"traco": 2, "forma": "caixa", "elemento": "broca", "comprimento_m": 1,
                        "largura_m": 1, "altura_m": 1})"),
         "pecas[1].forma", "\"cilindro\""},
        {with_piece(R"({"traco": 2, "forma": "volume", "volume_m3": 1, "nome": "a\nb"})"),
         "pecas[1].nome", "numa linha"},
        {R"({"folga_pct": 101, "pecas": []})", "folga_pct", "0 a 100"},
        {R"({"folga_pct": "10", "pecas": []})", "folga_pct", "não um texto"},
        {R"({"saco_kg": 40, "pecas": []})", "saco_kg", "25 ou de 50"},
        {R"({"betoneira_l": 0, "pecas": []})", "betoneira_l", "maior que 0"},
        {R"({"betoneira_sacos": 0.3, "pecas": [{"traco": 2, "forma": "volume", "volume_m3": 1}]})",
         "betoneira_sacos", "meios sacos"},
        {R"({"betoneira_l": 150, "betoneira_sacos": 1,
             "pecas": [{"traco": 2, "forma": "volume", "volume_m3": 1}]})",
         "betoneira_sacos", "não os dois"},
        {R"({"precos": {"cimento_saco": -1}, "pecas": []})", "precos.cimento_saco", "de 0 a"},
        {R"({"precos": {"cimento_saco": 38.905}, "pecas": []})", "precos.cimento_saco", "centavos"},
        {R"({"precos": {"cal_saco": 1}, "pecas": []})", "precos.cal_saco", "desconhecido"},
        {R"({"precos": [], "pecas": []})", "precos", "objeto"},
        {R"({"pecas": [{"traco": 2, "forma": "volume", "volume_m3": 1e400}]})", "",
         "grande demais"},
        {R"({"pecas": [[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]})",
         "pecas[0][0][0][0][0][0][0][0][0][0][0][0][0][0]", "níveis demais"},
        {"{\"nome\": \"\xff\", \"pecas\": []}", "", "não é JSON válido"},
        // "Calçada" saved in Latin-1 (Windows' "ANSI"), and a file saved in UTF-16.
        {"{\"nome\": \"Cal\xe7"
         "ada\", \"pecas\": []}",
         "",
         "erro na linha 1, coluna 15, um caractere que não está em UTF-8. Salve o arquivo com a "
         "codificação UTF-8."},
        {std::string("\xff\xfe{\0}\0", 6), "", "está em UTF-16. Salve-o com a codificação UTF-8."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = read_job(c.text);
        ASSERT_TRUE(std::holds_alternative<Refusal>(read));
        const Refusal& r = std::get<Refusal>(read);
        EXPECT_EQ(r.field, c.field);
        EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
    }
}

TEST(JobFile, AFileWithAByteOrderMarkIsRead) {
    EXPECT_TRUE(std::holds_alternative<Job>(read_job(
        "\xEF\xBB\xBF{\"pecas\": [{\"traco\": 2, \"forma\": \"volume\", \"volume_m3\": 1}]}")));
}

TEST(JobFile, OneFieldIsCheckedAsTheReaderChecksIt) {
    const struct {
        const char* field;
        const char* value;
        int bag_kg;
        bool refused;
    } cases[] = {
        {"pecas[0].diametro_m", "0.25", 50, false},
        {"pecas[0].diametro_m", "1500", 50, true},
        {"pecas[0].diametro_m", "\"2,5\"", 50, true},
        {"pecas[3].degraus", "3", 50, false},
        {"pecas[3].degraus", "3.5", 50, true},
        {"pecas[0].elemento", "\"calcada\"", 50, false},
        {"pecas[0].elemento", "\"pilar\"", 50, true},
        {"pecas[0].forma", "\"cilindro\"", 50, false},
        {"pecas[0].traco", "6", 50, true},
        {"pecas[0].quantidade", "8", 50, false},
        {"folga_pct", "10", 50, false},
        {"folga_pct", "-1", 50, true},
        {"saco_kg", "25", 50, false},
        {"betoneira_sacos", "1.5", 50, false},
        {"betoneira_sacos", "1.5", 25, true},
        {"betoneira_l", "150", 50, false},
        {"precos.areia_m3", "120.5", 50, false},
        {"precos.areia_m3", "-3", 50, true},
        {"nome", "\"Quintal\"", 50, false},
        {"cor", "1", 50, true},
        {"pecas[0].diametro_m", "", 50, true},
    };
    for (const auto& c : cases) {
        const auto refusal = check_job_field(c.field, c.value, c.bag_kg);
        EXPECT_EQ(refusal.has_value(), c.refused) << c.field << " " << c.value;
        if (refusal) {
            EXPECT_EQ(refusal->field, c.field);
        }
    }
    // The same words as the whole file's reader.
    const auto alone = check_job_field("pecas[1].altura_m", "0", 50);
    const auto in_file = std::get<Refusal>(read_job(with_piece("{" + box + R"(, "altura_m": 0})")));
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->reason, in_file.reason);
}

}  // namespace
}  // namespace job
