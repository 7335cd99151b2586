// Whole dialogues typed at an 80 x 25 in-memory console, held against the
// screens the program must show: every visible row and the cursor cell.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console_session.h"
#include "dialogue.h"
#include "expected_files.h"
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

const std::string& help_prompt = testing_support::prompts().help;
const std::string& mix_prompt = testing_support::prompts().mix;
const std::string& volume_prompt = testing_support::prompts().volume;
const std::string& continue_prompt = testing_support::prompts().go_on;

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

// The banner as the screen shows it, long lines wrapped.
const std::vector<std::string> banner = testing_support::screen_lines("banner.txt");

// The last 25 of `rows`: what the screen keeps once the rows above have
// scrolled off.
std::vector<std::string> bottom_rows(std::vector<std::string> rows) {
    if (rows.size() > 25) rows.erase(rows.begin(), rows.end() - 25);
    return rows;
}

// The notes after the banner as the screen shows them, the last one wrapped.
std::vector<std::string> notes_shown() {
    std::vector<std::string> notes = testing_support::screen_lines("intro.txt");
    notes.erase(notes.begin(), notes.begin() + static_cast<std::ptrdiff_t>(banner.size()));
    return notes;
}
const std::vector<std::string> notes = notes_shown();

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

    expect_screen(seen[0],
                  expected_screen(bottom_rows(rows_of(banner, notes, help_prompt)), {67, 24}),
                  "help question");
    expect_screen(seen[2],
                  expected_screen(bottom_rows(rows_of(banner, notes, help_prompt + "x", "",
                                                      " Dados:", mix_prompt + "132")),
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
