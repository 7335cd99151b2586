// Whole dialogues typed at an 80 x 25 in-memory console, held against the
// screens the program must show: every visible row and the cursor cell.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "build_settings.h"
#include "console_session.h"
#include "dialogue.h"
#include "test_files.h"

namespace calc {
namespace {

using testing_support::ConsoleSession;
using testing_support::padded;
using testing_support::TempDir;

struct Screen {
    std::vector<std::string> rows;
    textio::Coord cursor;
};

Screen screen_of(const textio::MemoryConsole& console) {
    return {console.visible_rows(), console.cursor()};
}

// `rows` as the screen shows them: padded to 80 columns, blank rows added below.
Screen expected_screen(std::vector<std::string> rows, textio::Coord cursor) {
    rows.resize(25);
    for (std::string& row : rows)
        row = padded(row);
    return {rows, cursor};
}

void expect_screen(const Screen& actual, const Screen& expected, const std::string& what) {
    ASSERT_EQ(actual.rows.size(), expected.rows.size()) << what;
    for (std::size_t y = 0; y < expected.rows.size(); ++y) {
        EXPECT_EQ(actual.rows[y], expected.rows[y]) << what << ", row " << y;
    }
    EXPECT_EQ(actual.cursor, expected.cursor) << what;
}

std::string identity(const char* text) {
    return std::string(" ") + text;
}

std::vector<std::string> report(const char* const values[18]) {
    static const char* const labels[18] = {
        "  Numero de padiolas de areia por saco de cimento: Npare1=",
        "  Altura da padiola de areia seca: hpare(cm)=",
        "  Numero de padiolas de brita 1 = brita 2 por saco de cimento: Nbrt1=",
        "  Altura da padiola de brita 1 = brita 2: hbrt(cm)=",
        "  Consumo de agua por saco de cimento: Caguaps(litros)=",
        "  Consumo de cimento por m^3 de concreto: Ccim1(kg)=",
        "  Consumo de areia seca por m^3 de concreto: Care1(litros)=",
        "  Consumo de brita 1 = brita 2 por m^3 de concreto: Cbrt1(litros)=",
        "  Consumo de agua por m^3 de concreto: Cagua1(litros)=",
        "  Consumo de cimento para o volume dado: Ccim(kg)=",
        "  Consumo de areia seca para o volume dado: Care(litros)=",
        "  Consumo de brita 1 = brita 2 para o volume dado: Cbrt(litros)=",
        "  Consumo de agua para o volume dado: Cagua(litros)=",
        "  Numero de sacos de cimento para o volume dado: Nscim=",
        "  Volume de 1 padiola de areia seca: Vpare(litros)=",
        "  Numero de padiolas de areia seca para o volume dado: Npare=",
        "  Volume de 1 padiola de brita 1 = brita 2: Vpbrt(litros)=",
        "  Numero de padiolas de brita 1 = brita 2 para o volume dado: Nbrt=",
    };
    std::vector<std::string> lines;
    for (int k = 0; k < 18; ++k)
        lines.push_back(std::string(labels[k]) + " " + values[k]);
    return lines;
}

const char* const mix2_volume2[18] = {"2",   "28.7",  "1",       "33.6",     "30.5",  "344",
                                      "486", "364",   "210",     "688",      "972",   "728",
                                      "420", "13.76", "45.2025", "21.50323", "52.92", "13.75661"};
const char* const mix2_volume2_5[18] = {"2",   "28.7", "1",       "33.6",     "30.5",  "344",
                                        "486", "364",  "210",     "860",      "1215",  "910",
                                        "525", "17.2", "45.2025", "26.87905", "52.92", "17.19577"};
const char* const mix5_half[18] = {"1",   "28.7", "1",       "22.4",     "22",    "514",
                                   "363", "363",  "226",     "257",      "181.5", "181.5",
                                   "113", "5.14", "45.2025", "4.015265", "35.28", "5.144558"};

const std::string help_prompt =
    " Tecle A ou a para ir a pagina de ajuda ou qualquer para continuar ";
const std::string mix_prompt = "  Numero de ordem do traco do concreto=? ";
const std::string volume_prompt = "  Volume de concreto: Vc(m^3)=? ";
const std::string continue_prompt =
    " Informe se para (qualquer caractere) ou continua calculando (C ou c):? ";
const std::string last_note_head =
    " 3)O programa imprime uma memoria de calculo em arquivo txt na pasta de instalac";

template <typename... Parts>
std::vector<std::string> rows_of(Parts... parts) {
    std::vector<std::string> rows;
    auto add = [&](const auto& part) {
        if constexpr (std::is_convertible_v<decltype(part), std::string>) {
            rows.push_back(part);
        } else {
            rows.insert(rows.end(), part.begin(), part.end());
        }
    };
    (add(parts), ...);
    return rows;
}

// The banner from its sixth line, the notes and the help prompt: what the
// first screen keeps once the 30 rows of the start have scrolled it.
std::vector<std::string> banner_from(int first) {
    namespace bs = build_settings;
    const std::vector<std::string> banner = {
        " Programa QLX102",
        identity(bs::identity_title),
        " Versao 1: 1.Conforme Calculador Caldas Branco",
        "           2.NB-1/60 Item 89",
        "           3.Dosagem racional - Controle Regular - fck=3*fc28/5",
        " Revisao 0: 23/5/2015",
        " Unidades: indicadas",
        " Restricoes: 1.Para pequenas obras, antiga NB-1/60 e dosagem racional",
        "             2.fck=09MPa fc28=16MPa Traco 1 = 1:2.5:5",
        "             3.fck=15MPa fc28=25MPa Traco 2 = 1:2:3",
        "             4.fck=18MPa fc28=30MPa Traco 3 = 1:2:2.5",
        "             5.fck=21MPa fc28=35MPa Traco 4 = 1:1.5:3",
        "             6.fck=24MPa fc28=40MPa Traco 5 = 1:1:2",
        identity(bs::identity_web),
        identity(bs::identity_name),
        identity(bs::identity_profession),
        identity(bs::identity_email),
    };
    return {banner.begin() + first, banner.end()};
}

const std::vector<std::string> notes = {
    "",
    " Obs:",
    " 1)Tecle Ctrl+C para fechar o programa a qualquer tempo.",
    " 2)Clique no icone do lado esquerdo da barra superior do console",
    "   em Propriedades para configurar a fonte, o tamanho e as cores da tela.",
    "   Recomendado: Opcoes Tamanho do cursor pequeno",
    "                Fonte Lucida Console 14 ou 16",
    "                Layout Tamanho da janela Largura 80 Altura 40",
    "                Cores Texto da tela Branco - Plano de fundo da tela Azul 128",
    last_note_head,
    "ao",
    "",
};

struct TypedSession {
    std::vector<Screen> seen;  // the screen each time the program waited for a key
    Screen last;               // the screen when the dialogue had ended
    int status = -1;
};

// Runs the dialogue in a fresh working folder; at each wait for a key the
// screen is taken and the next answer typed.
TypedSession run_typed(ConsoleSession& c, const std::vector<std::function<void()>>& answers) {
    TempDir dir;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    TypedSession session;
    c.console.set_idle_hook([&] {
        if (session.seen.size() == answers.size()) return;  // nothing left: the sleep limit ends it
        session.seen.push_back(screen_of(c.console));
        answers[session.seen.size() - 1]();
    });
    session.status = run_session(c.s, 0, nullptr);
    c.console.set_idle_hook(nullptr);
    session.last = screen_of(c.console);
    c.exit_steps.run_all();
    std::filesystem::current_path(previous);
    return session;
}

TEST(DialogueOnTheConsole, TwoCalculationsWithEditingKeys) {
    ConsoleSession c;
    textio::MemoryConsole& k = c.console;
    const TypedSession run = run_typed(c, {
                                              [&] { k.type_text("x\r"); },
                                              [&] {
                                                  k.type_text("12");
                                                  k.press_key("Left");
                                                  k.type_text("3");
                                              },
                                              [&] {
                                                  k.press_key("Home");
                                                  for (int n = 0; n < 3; ++n)
                                                      k.press_key("Delete");
                                                  k.type_text("2\r");
                                              },
                                              [&] { k.type_text("2,5\r"); },
                                              [&] { k.type_text("c\r"); },
                                              [&] { k.type_text("9\r"); },
                                              [&] { k.type_text("5\r"); },
                                              [&] { k.type_text("0.5\r"); },
                                              [&] { k.type_text("n\r"); },
                                          });
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.seen.size(), 9u);
    const std::vector<Screen>& seen = run.seen;

    expect_screen(seen[0], expected_screen(rows_of(banner_from(5), notes, help_prompt), {67, 24}),
                  "help question");
    expect_screen(seen[2],
                  expected_screen(rows_of(banner_from(8), notes, help_prompt + "x", "",
                                          " Dados:", mix_prompt + "132"),
                                  {43, 24}),
                  "mix number being edited");
    expect_screen(
        seen[4],
        expected_screen(rows_of("", " Dados:", mix_prompt + "2", volume_prompt + "2,5",
                                " Resultados:", report(mix2_volume2), "", continue_prompt),
                        {72, 24}),
        "first report");
    expect_screen(
        seen[6],
        expected_screen(rows_of(report(mix2_volume2), "", continue_prompt + "c", "",
                                " Dados:", mix_prompt + "9",
                                "  Numero de ordem invalido: informe 1, 2, 3, 4 ou 5.", mix_prompt),
                        {41, 24}),
        "mix number asked again");
    expect_screen(run.last,
                  expected_screen(rows_of(mix_prompt + "5", volume_prompt + "0.5", " Resultados:",
                                          report(mix5_half), "", continue_prompt + "n", "", ""),
                                  {0, 24}),
                  "the end");
}

TEST(DialogueOnTheConsole, ALongAnswerWrapsAndScrollsTheScreen) {
    ConsoleSession c;
    textio::MemoryConsole& k = c.console;
    const std::string long_answer = "2.5" + std::string(97, ' ') + "junk";  // 104 bytes
    const TypedSession run = run_typed(
        c,
        {
            [&] { k.type_text("\r"); },
            [&] { k.type_text("2\r"); },
            [&] {
                k.type_text(long_answer);
                k.press_key("Home");  // back over the row end, then the line is sent from its start
                k.type_text("\r");
            },
            [&] { k.type_text("\r"); },
        });
    ASSERT_EQ(run.seen.size(), 4u);
    expect_screen(run.seen[3],
                  expected_screen(rows_of(" Dados:", mix_prompt + "2", volume_prompt + "2.5",
                                          std::string(52, ' ') + "junk", " Resultados:",
                                          report(mix2_volume2_5), "", continue_prompt),
                                  {72, 24}),
                  "report after the long answer");
    expect_screen(run.last,
                  expected_screen(
                      rows_of(volume_prompt + "2.5", std::string(52, ' ') + "junk",
                              " Resultados:", report(mix2_volume2_5), "", continue_prompt, "", ""),
                      {0, 24}),
                  "the end");
}

}  // namespace
}  // namespace calc
