// The form's door to the job: a number as a person types it, refused where
// only typing brings a fault and otherwise read in the job's unit; a form's
// fields read into the same job as the job file that says the same, with
// every refusal the file's reader gives, each beside its field; and a job
// written back as a job file and as a form's fields, each read back to the
// same job.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "figures_json.h"
#include "form_job.h"
#include "job_figures.h"
#include "job_file_reader.h"
#include "job_file_writer.h"
#include "typed_field.h"

namespace job {
namespace {

TEST(TypedField, ReadsWhatPeopleTypeInTheJobsUnit) {
    using enum TypedKind;
    const struct {
        const char* text;
        TypedKind kind;
        const char* decimal;
    } cases[] = {
        {"2,5", metres, "2.5"},
        {"2.5", metres, "2.5"},
        {" 3 ", metres, "3"},
        {",5", metres, "0.5"},
        {"5,", metres, "5"},
        {"1,500", metres, "1.5"},
        {"0.500", metres, "0.5"},
        {"007", metres, "7"},
        {"2,5 m", metres, "2.5"},
        {"2,5m", metres, "2.5"},
        {"2,5 M", metres, "2.5"},
        {"\xC2\xA0"
         "4\xC2\xA0",
         metres, "4"},
        {"15", centimetres, "0.15"},
        {"15 cm", centimetres, "0.15"},
        {"7,5", centimetres, "0.075"},
        {"0,5 cm", centimetres, "0.005"},
        {"150", centimetres, "1.5"},
        {"0,8 m³", cubic_metres, "0.8"},
        {"0,8 m3", cubic_metres, "0.8"},
        {"0,0001", cubic_metres, "0.0001"},
        {"10 %", percent, "10"},
        {"0", percent, "0"},
        {"38,90", reais, "38.9"},
        {"R$ 38,90", reais, "38.9"},
        {"400 l", litres, "400"},
        {"400 litros", litres, "400"},
        {"8", whole, "8"},
        {"1,5", bags, "1.5"},
        {"0,30000000000000004", metres, "0.30000000000000004"},
        {"123456789012345678901234", metres, "123456789012345678901234"},
    };
    for (const auto& c : cases) {
        const TypedNumber n = read_typed_number(c.text, c.kind);
        EXPECT_TRUE(n.read) << c.text << ": " << n.refusal;
        EXPECT_EQ(n.decimal, c.decimal) << c.text;
    }
    // The nearest double to the decimal, as the job file's reader takes it.
    EXPECT_EQ(read_typed_number("7,5", centimetres).value, 0.075);
    EXPECT_EQ(read_typed_number("2,269", metres).value, 2.269);
}

TEST(TypedField, RefusesWhatOnlyTypingBringsAndSaysHowToPutItRight) {
    using enum TypedKind;
    const struct {
        const char* text;
        TypedKind kind;
        const char* reason;  // a part of the refusal
    } cases[] = {
        {"", metres, "Informe este valor, em metros (m)."},
        {"   ", centimetres, "Informe este valor, em centímetros (cm)."},
        {"-2", metres, "não pode ser negativo"},
        {"\xE2\x88\x92"
         "2",
         metres, "não pode ser negativo"},
        {"1.500", metres,
         "O ponto em 1.500 parece separar milhares. Escreva 1500 sem o ponto, "
         "ou use a vírgula para os decimais: 1,500."},
        {"2.750", reais, "parece separar milhares"},
        {"1.500,5", metres, "só um separador"},
        {"1,500.5", metres, "só um separador"},
        {"2,5,1", metres, "mais de um separador"},
        {"1.000.000", metres, "mais de um separador"},
        {"abc", metres, "só algarismos"},
        {"2m5", metres, "só algarismos"},
        {"1e3", metres, "só algarismos"},
        {"+3", metres, "só algarismos"},
        {",", metres, "só algarismos"},
        {"2 metros", metres, "só algarismos"},
        {"8 peças", whole, "só algarismos"},
        {"15 cm", metres, "Este campo é em metros (m), não em centímetros (cm). 15 cm são 0,15 m."},
        {"0,08 m", centimetres,
         "Este campo é em centímetros (cm), não em metros (m). 0,08 m são 8 cm."},
        {"0,08", centimetres,
         "0,08 cm é menos de 1 cm. Se é em metros, 0,08 m são 8 cm: digite 8."},
        {"2 m", cubic_metres, "Este campo é em metros cúbicos (m³), não em metros (m)."},
        {"2 m³", metres, "não em metros cúbicos (m³)"},
        {"10 %", reais, "Este campo é em reais"},
        {"3 m", whole, "Escreva só o número, sem unidade"},
        {"1234567890123456789012345", metres,
         "O texto tem 25 caracteres e este campo aceita até 24. Nada foi cortado"},
    };
    for (const auto& c : cases) {
        const TypedNumber n = read_typed_number(c.text, c.kind);
        EXPECT_FALSE(n.read) << c.text << " read as " << n.decimal;
        EXPECT_NE(n.refusal.find(c.reason), std::string::npos) << c.text << ": " << n.refusal;
    }
    EXPECT_TRUE(read_typed_number("1234567890123456789012345", metres).too_long);
    EXPECT_FALSE(read_typed_number("1.500", metres).too_long);
}

TEST(TypedField, WritesAJobsValueAsTheFieldShowsItAndReadsItBack) {
    using enum TypedKind;
    const struct {
        const char* decimal;
        TypedKind kind;
        const char* text;
    } cases[] = {
        {"0.07", centimetres, "7"},
        {"0.075", centimetres, "7,5"},
        {"0.005", centimetres, "0,5 cm"},
        {"1.5", centimetres, "150"},
        {"7e-05", metres, "0,00007"},
        {"1e+20", metres, "100000000000000000000"},
        {"12.0", whole, "12"},
        {"38.9", reais, "38,90"},
        {"120", reais, "120,00"},
        {"0.15", metres, "0,15"},
        {"10", percent, "10"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(typed_text(c.decimal, c.kind), c.text) << c.decimal;
    for (const double value : {0.07, 0.075, 0.1125, 2.269, 1e-5, 0.3, 999.999, 0.17, 1.0 / 3}) {
        for (const TypedKind kind : {metres, centimetres, cubic_metres}) {
            const std::string text = typed_text(shortest_decimal(value), kind);
            const TypedNumber n = read_typed_number(text, kind);
            EXPECT_TRUE(n.read) << text << ": " << n.refusal;
            EXPECT_EQ(n.value, value) << text;
        }
    }
}

// A job as a form holds it: a slab's thickness and a footing's sides in
// centimetres, a pile's diameter in centimetres and its depth in metres.
std::vector<FormField> form() {
    return {
        {"nome", "Quintal"},
        {"folga_pct", "5"},
        {"saco_kg", "50"},
        {"betoneira_l", "400"},
        {"precos.cimento_saco", "38,90"},
        {"precos.areia_m3", "120"},
        {"precos.brita1_m3", ""},
        {"pecas[0].nome", "Calçada"},
        {"pecas[0].elemento", "calçada"},
        {"pecas[0].forma", "caixa"},
        {"pecas[0].traco", "2"},
        {"pecas[0].quantidade", "1"},
        {"pecas[0].comprimento_m", "9,5"},
        {"pecas[0].largura_m", "1,2 m"},
        {"pecas[0].altura_m", "7"},
        {"pecas[1].nome", ""},
        {"pecas[1].elemento", "estaca"},
        {"pecas[1].forma", "cilindro"},
        {"pecas[1].traco", "3"},
        {"pecas[1].quantidade", "8"},
        {"pecas[1].diametro_m", "25 cm"},
        {"pecas[1].altura_m", "2"},
        {"pecas[2].elemento", "sapata"},
        {"pecas[2].forma", "caixa"},
        {"pecas[2].traco", "3"},
        {"pecas[2].quantidade", "4"},
        {"pecas[2].comprimento_m", "60"},
        {"pecas[2].largura_m", "60"},
        {"pecas[2].altura_m", "30"},
        {"pecas[3].elemento", ""},
        {"pecas[3].forma", "escada"},
        {"pecas[3].traco", "2"},
        {"pecas[3].quantidade", "1"},
        {"pecas[3].largura_m", "1"},
        {"pecas[3].degraus", "3"},
        {"pecas[3].espelho_m", "0,17"},
        {"pecas[3].piso_m", "0,28"},
        {"pecas[3].espessura_m", "0,08"},
        {"pecas[4].elemento", "viga"},
        {"pecas[4].forma", "volume"},
        {"pecas[4].traco", "3"},
        {"pecas[4].quantidade", "1"},
        {"pecas[4].volume_m3", "0,35"},
    };
}

const char* const same_file = R"({
  "nome": "Quintal", "folga_pct": 5, "betoneira_l": 400,
  "precos": {"cimento_saco": 38.9, "areia_m3": 120},
  "pecas": [
    {"nome": "Calçada", "elemento": "calçada", "traco": 2, "forma": "caixa",
     "comprimento_m": 9.5, "largura_m": 1.2, "altura_m": 0.07},
    {"elemento": "estaca", "traco": 3, "forma": "cilindro", "quantidade": 8,
     "diametro_m": 0.25, "altura_m": 2},
    {"elemento": "sapata", "traco": 3, "forma": "caixa", "quantidade": 4,
     "comprimento_m": 0.6, "largura_m": 0.6, "altura_m": 0.3},
    {"traco": 2, "forma": "escada", "largura_m": 1, "degraus": 3, "espelho_m": 0.17,
     "piso_m": 0.28, "espessura_m": 0.08},
    {"elemento": "viga", "traco": 3, "forma": "volume", "volume_m3": 0.35}
  ]
})";

// Everything a job's figures show, for comparing two jobs.
std::string figures_of(const Job& j) {
    auto figured = figure_job(j);
    if (const auto* refusal = std::get_if<Refusal>(&figured)) return refusal->reason;
    return figures_json(j, std::get<JobFigures>(figured), "04/01/2027 09:30", -1);
}

TEST(FormJob, ReadsTheSameJobAsTheJobFileThatSaysTheSame) {
    const FormJob read = read_form_job(form());
    ASSERT_TRUE(read.refusals.empty()) << read.refusals[0].field << ": " << read.refusals[0].reason;
    const Job file = std::get<Job>(read_job(same_file));
    EXPECT_EQ(job_file_json(read.job, -1), job_file_json(file, -1));
    EXPECT_EQ(figures_of(read.job), figures_of(file));
}

// The form with one field's text changed, or added when it is not there.
std::vector<FormField> with(std::vector<FormField> fields, const std::string& field,
                            const std::string& text) {
    for (FormField& f : fields) {
        if (f.field == field) {
            f.text = text;
            return fields;
        }
    }
    fields.push_back({field, text});
    return fields;
}

TEST(FormJob, RefusesWhatTheJobFileRefusesBesideEachField) {
    const struct {
        std::string field;
        std::string text;
        const char* refused;  // the field refused
        const char* reason;   // a part of the reason
    } cases[] = {
        {"pecas[0].altura_m", "", "pecas[0].altura_m", "Informe este valor, em centímetros"},
        {"pecas[0].altura_m", "0", "pecas[0].altura_m", "maior que 0 e no máximo 1.000"},
        {"pecas[0].comprimento_m", "1001", "pecas[0].comprimento_m", "no máximo 1.000"},
        {"pecas[0].comprimento_m", "1.500", "pecas[0].comprimento_m", "separar milhares"},
        {"pecas[0].altura_m", "7 m", "pecas[0].altura_m", "7 m são 700 cm"},
        {"pecas[1].quantidade", "2,5", "pecas[1].quantidade", "inteiro de 1 a 10.000"},
        {"pecas[1].quantidade", "0", "pecas[1].quantidade", "inteiro de 1 a 10.000"},
        {"pecas[1].quantidade", "", "pecas[1].quantidade", "Informe este número"},
        {"pecas[3].degraus", "10001", "pecas[3].degraus", "inteiro de 1 a 10.000"},
        {"pecas[4].volume_m3", "0", "pecas[4].volume_m3", "maior que 0 e no máximo 10.000"},
        {"pecas[0].traco", "", "pecas[0].traco", "Escolha o traço"},
        {"pecas[0].traco", "6", "pecas[0].traco", "1, 2, 3, 4 ou 5"},
        {"pecas[0].forma", "", "pecas[0].elemento", "Escolha o elemento"},
        {"pecas[0].forma", "cilindro", "pecas[0].elemento", "tem a forma \"caixa\""},
        {"pecas[0].elemento", "muro", "pecas[0].elemento", "Elemento desconhecido"},
        {"pecas[0].diametro_m", "25", "pecas[0].diametro_m", "não usa este campo"},
        {"pecas[0].cor", "azul", "pecas[0].cor", "Campo desconhecido"},
        {"pecas[0].nome", std::string(201, 'a'), "pecas[0].nome", "200 caracteres"},
        {"nome", "linha\numa", "nome", "numa linha só"},
        {"folga_pct", "101", "folga_pct", "de 0 a 100"},
        {"folga_pct", "", "folga_pct", "Informe este valor, em por cento"},
        {"saco_kg", "40", "saco_kg", "25 ou de 50 kg"},
        {"precos.cimento_saco", "38,905", "precos.cimento_saco", "dois decimais"},
        {"precos.areia_m3", "-1", "precos.areia_m3", "negativo"},
        {"precos.areia_m3", "1000001", "precos.areia_m3", "1.000.000"},
        {"precos.tijolo", "1", "precos.tijolo", "Campo desconhecido"},
        {"betoneira_l", "0", "betoneira_l", "maior que 0"},
        {"betoneira_sacos", "1", "betoneira_sacos", "não os dois"},
        {"pecas[4].volume_m3", "10000", "pecas", "o limite é de 10.000 m³"},
        {"pecas[6].traco", "1", "pecas[5].forma", "Falta esta peça"},
        {"xyz", "1", "xyz", "Campo desconhecido"},
    };
    for (const auto& c : cases) {
        const FormJob read = read_form_job(with(form(), c.field, c.text));
        ASSERT_FALSE(read.refusals.empty()) << c.field << " = " << c.text;
        bool found = false;
        for (const Refusal& r : read.refusals)
            if (r.field == c.refused && r.reason.find(c.reason) != std::string::npos) found = true;
        EXPECT_TRUE(found) << c.field << " = " << c.text << ": " << read.refusals[0].field << ": "
                           << read.refusals[0].reason;
    }
}

TEST(FormJob, TakesZeroWhereTheJobFileDoes) {
    auto fields = with(with(form(), "folga_pct", "0"), "precos.brita1_m3", "0");
    const FormJob read = read_form_job(fields);
    ASSERT_TRUE(read.refusals.empty()) << read.refusals[0].reason;
    EXPECT_EQ(read.job.allowance_pct, 0);
    EXPECT_EQ(read.job.prices.gravel1_m3, 0);
    EXPECT_FALSE(read.job.prices.gravel2_m3.has_value());
}

TEST(FormJob, BagsPerLoadFollowTheBagBought) {
    auto by_bags = form();
    std::erase_if(by_bags, [](const FormField& f) { return f.field == "betoneira_l"; });
    const auto load = [&](const char* bag, const char* bags) {
        return read_form_job(with(with(by_bags, "saco_kg", bag), "betoneira_sacos", bags));
    };
    EXPECT_EQ(std::get<HalfBagsPerLoad>(load("50", "1,5").job.mixer).half_bags, 3);
    EXPECT_EQ(std::get<HalfBagsPerLoad>(load("25", "3").job.mixer).half_bags, 3);
    EXPECT_NE(load("50", "0,3").refusals.at(0).reason.find("meios sacos"), std::string::npos);
    EXPECT_NE(load("25", "1,5").refusals.at(0).reason.find("inteiro de sacos"), std::string::npos);
}

TEST(FormJob, SaysEveryRefusalAtOnceAndWhichAreOfLength) {
    auto fields = with(with(with(form(), "pecas[0].altura_m", ""), "pecas[1].diametro_m",
                            "1234567890123456789012345"),
                       "nome", std::string(201, 'x'));
    const FormJob read = read_form_job(fields);
    ASSERT_EQ(read.refusals.size(), 3u);
    EXPECT_EQ(read.refusals[0].field, "nome");
    EXPECT_EQ(read.refusals[1].field, "pecas[0].altura_m");
    EXPECT_EQ(read.refusals[2].field, "pecas[1].diametro_m");
    EXPECT_EQ(read.too_long, (std::vector<std::string>{"nome", "pecas[1].diametro_m"}));
}

TEST(FormJob, AJobWrittenAsAFileOrAsFieldsReadsBackTheSame) {
    const Job file = std::get<Job>(read_job(same_file));
    const std::string written = job_file_json(file, 2);
    const auto again = read_job(written);
    ASSERT_TRUE(std::holds_alternative<Job>(again)) << std::get<Refusal>(again).reason;
    EXPECT_EQ(job_file_json(std::get<Job>(again), 2), written);

    const std::vector<FormField> fields = form_fields(file, shortest_decimal);
    const FormJob read = read_form_job(fields);
    ASSERT_TRUE(read.refusals.empty()) << read.refusals[0].field << ": " << read.refusals[0].reason;
    EXPECT_EQ(job_file_json(read.job, 2), written);
    // Each measure in the unit the form asks it in.
    const auto text_of = [&](const char* field) {
        for (const FormField& f : fields)
            if (f.field == field) return f.text;
        return std::string("(none)");
    };
    EXPECT_EQ(text_of("pecas[0].altura_m"), "7");
    EXPECT_EQ(text_of("pecas[0].comprimento_m"), "9,5");
    EXPECT_EQ(text_of("pecas[2].comprimento_m"), "60");
    EXPECT_EQ(text_of("pecas[1].diametro_m"), "25");
    EXPECT_EQ(text_of("pecas[3].espelho_m"), "0,17");
    EXPECT_EQ(text_of("pecas[4].volume_m3"), "0,35");
    EXPECT_EQ(text_of("precos.cimento_saco"), "38,90");
    EXPECT_EQ(text_of("betoneira_l"), "400");
    EXPECT_EQ(text_of("pecas[3].elemento"), "");
}

}  // namespace
}  // namespace job
