// The built program's job command, run as a user runs it in a fresh working
// folder: the memo blocks it appends are the dialogue's for the same mix and
// volume; every refusal says which field and why on standard error, exits
// with 2 and leaves the memo as it was; a memo that cannot be written still
// gives the figures, the dialogue's warning and status 1; and the documented
// example prints what the documentation shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_files.h"
#include "tmux_driver.h"

namespace {

using testing_support::read_file;
using testing_support::shell_quoted;
using testing_support::TempDir;
using testing_support::write_file;

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// QLX102_PROGRAM, a command such as "wine /path/qlx102.exe", runs another
// build of the program through the same cases.
std::string program_command() {
    const char* other = std::getenv("QLX102_PROGRAM");
    return other != nullptr && *other != '\0' ? std::string(other) : shell_quoted(QLX_PROGRAM);
}

ProgramRun run(const TempDir& dir, const std::string& arguments, const std::string& input = "") {
    write_file(dir.file("stdin.bin"), input);
    const std::string command = "cd " + shell_quoted(dir.path().string()) + " && " +
                                program_command() + arguments +
                                " < stdin.bin > stdout.bin 2> stderr.bin";
    const int raw = std::system(command.c_str());
    ProgramRun r;
    r.status = raw > 255 ? raw >> 8 : raw;
    r.out = read_file(dir.file("stdout.bin"));
    r.err = read_file(dir.file("stderr.bin"));
    return r;
}

std::string memo_of(const TempDir& dir) {
    return read_file(dir.file("mc-qlx101.txt"));
}

// Mix 3 first (0.5 + 1.25 m³), then mix 2: two boxes of 0.2 x 0.4 x 0.5 m,
// 0.08000000000000002 m³ in binary, which the job takes as 80 litres.
const char* const two_mixes = R"({"pecas": [
  {"traco": 3, "forma": "volume", "volume_m3": 0.5},
  {"traco": 2, "forma": "caixa", "quantidade": 2, "comprimento_m": 0.2, "largura_m": 0.4,
   "altura_m": 0.5},
  {"traco": 3, "forma": "volume", "volume_m3": 1.25}
]})";

TEST(JobCommand, AppendsTheDialoguesBlockForEachMixInOrder) {
    TempDir earlier;
    run(earlier, "", "x\n5\n0.3\nn\n");
    TempDir dialogue;
    run(dialogue, "", "x\n3\n1.750\nc\n2\n0.080\nn\n");
    const std::string two_blocks = memo_of(dialogue);
    // An earlier block stays as it was, and each run's two blocks follow.
    TempDir dir;
    std::string memo = memo_of(earlier);
    write_file(dir.file("mc-qlx101.txt"), memo);
    write_file(dir.file("obra.json"), two_mixes);
    for (const char* arguments :
         {" --obra obra.json", " --json --obra obra.json", " --obra=obra.json --json"}) {
        SCOPED_TRACE(arguments);
        const ProgramRun r = run(dir, arguments);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out, "");
        memo += two_blocks;
        EXPECT_EQ(memo_of(dir), memo);
    }
}

TEST(JobCommand, TheJsonGivesTheReportsFiguresAsTheReportWritesThem) {
    TempDir dir;
    write_file(dir.file("obra.json"),
               R"({"pecas": [{"traco": 2, "forma": "volume", "volume_m3": 2.5}]})");
    const ProgramRun r = run(dir, " --obra obra.json --json");
    EXPECT_EQ(r.status, 0);
    for (const char* field :
         {"\"tracos\": [", "\"compra\": {", "\"plano\": {", "\"traco\": 2,", "\"Vc\": 2.5,",
          "\"hpare\": 28.7,", "\"Npare1\": 2,", "\"Nscim\": 17.2,", "\"Npare\": 26.87905,",
          "\"Vpare\": 45.2025,", "\"cimento_sacos\": 20,", "\"saco_kg\": 50,",
          "\"areia_m3\": 1.75,", "\"agua_l\": 534,",
          "\"  Numero de padiolas de areia seca para o volume dado: Npare= 26.87905\""}) {
        EXPECT_NE(r.out.find(field), std::string::npos) << field;
    }
    EXPECT_EQ(r.out.find("total_rs"), std::string::npos);  // no prices given
}

TEST(JobCommand, EveryRefusalExitsWithTwoAndLeavesTheMemoAsItWas) {
    const struct {
        const char* arguments;
        const char* file;  // written as obra.json, unless null
        const char* said;  // part of the message on standard error
    } cases[] = {
        {" --obra falta.json", nullptr, "falta.json: o arquivo não existe."},
        {" --obra .", nullptr, ".: é uma pasta"},
        {" --obra obra.json", "{\"pecas\": [", "obra.json: O arquivo não é JSON válido"},
        {" --obra obra.json", R"({"pecas": [], "cor": 1})", "obra.json: pecas: A obra precisa"},
        {" --obra obra.json", R"({"cor": 1, "pecas": []})", "obra.json: cor: Campo desconhecido."},
        {" --obra obra.json",
         R"({"pecas": [{"traco": 2, "forma": "caixa", "comprimento_m": "2,5", "largura_m": 1,
                        "altura_m": 1}]})",
         "pecas[0].comprimento_m: Deve ser um número"},
        {" --obra obra.json",
         R"({"pecas": [{"traco": 2, "forma": "volume", "volume_m3": 1, "quantidade": 1.5}]})",
         "pecas[0].quantidade: Deve ser um número inteiro"},
        {" --obra obra.json", R"({"pecas": [{"traco": 2, "forma": "cilindro", "altura_m": 1}]})",
         "pecas[0].diametro_m: Falta este campo"},
        {" --obra obra.json",
         R"({"pecas": [{"traco": 2, "forma": "cilindro", "diametro_m": 1500, "altura_m": 1}]})",
         "pecas[0].diametro_m: A medida, em metros, deve ser maior que 0 e no máximo 1.000."},
        {" --json --obra obra.json",
         R"({"pecas": [{"traco": 2, "forma": "volume", "volume_m3": 9999},
                       {"traco": 1, "forma": "volume", "volume_m3": 2}]})",
         "pecas: A obra soma 10.001,000 m³"},
        {" --obra obra.json",
         R"({"betoneira_l": 150, "pecas": [{"traco": 2, "forma": "volume", "volume_m3": 1},
                                           {"traco": 1, "forma": "volume", "volume_m3": 1}]})",
         "betoneira_l: Uma betoneira de 150 litros não leva meio saco do traço 1"},
        {" --json", nullptr, "--json precisa de --obra ARQUIVO."},
        {" --obra", nullptr, "--obra precisa do nome do arquivo"},
        {" --obra=", nullptr, "--obra precisa do nome do arquivo"},
        {" --obra obra.json --jsn", R"({"pecas": []})", "argumento desconhecido: --jsn."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.arguments) + " " + (c.file ? c.file : ""));
        TempDir dir;
        write_file(dir.file("mc-qlx101.txt"), "an earlier memo\r\n");
        if (c.file != nullptr) write_file(dir.file("obra.json"), c.file);
        const ProgramRun r = run(dir, c.arguments);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_EQ(memo_of(dir), "an earlier memo\r\n");
    }
}

TEST(JobCommand, AMemoThatCannotBeWrittenStillGivesTheFiguresAndExitsWithOne) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("mc-qlx101.txt"));
    write_file(dir.file("obra.json"), two_mixes);
    const ProgramRun r = run(dir, " --obra obra.json");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("LISTA DE COMPRA"), std::string::npos);
    // The dialogue's warning, once for each block not written.
    const std::string warning = "  Aviso: a memoria de calculo nao foi gravada em mc-qlx101.txt\n";
    EXPECT_EQ(r.err, warning + warning);
}

TEST(JobCommand, AReaderThatStopsEarlyLosesNoMemoBlock) {
    // Some hundred kilobytes of JSON into a pipe whose reader takes one byte.
    std::string pieces;
    for (int k = 0; k < 2000; ++k)
        pieces += std::string(k == 0 ? "" : ",") +
                  R"({"traco": 2, "forma": "volume", "volume_m3": 0.001})";
    TempDir dir;
    write_file(dir.file("obra.json"), R"({"pecas": [)" + pieces + "]}");
    const std::string command = "cd " + shell_quoted(dir.path().string()) + " && " +
                                program_command() +
                                " --obra obra.json --json 2> stderr.bin | head -c 1 > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    TempDir dialogue;
    run(dialogue, "", "x\n2\n2.000\nn\n");
    EXPECT_EQ(memo_of(dir), memo_of(dialogue));
    EXPECT_EQ(read_file(dir.file("stderr.bin")), "");
}

TEST(JobCommand, AnOutputThatTakesNothingIsSaidOnStandardError) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    TempDir dir;
    write_file(dir.file("obra.json"), two_mixes);
    const std::string command = "cd " + shell_quoted(dir.path().string()) + " && " +
                                program_command() + " --obra obra.json > /dev/full 2> stderr.bin";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(raw > 255 ? raw >> 8 : raw, 1);
    EXPECT_NE(read_file(dir.file("stderr.bin")).find("a saída não pôde ser escrita"),
              std::string::npos);
    const std::string memo = memo_of(dir);
    EXPECT_EQ(std::count(memo.begin(), memo.end(), '\n'), 82);
}

TEST(JobCommand, AJobFileMayComeOnStandardInput) {
    TempDir dir;
    const ProgramRun r = run(dir, " --obra -", two_mixes);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Traço 3 (1:2:2,5, fck 18 MPa), 1,750 m³"), std::string::npos) << r.out;
}

// A job file named in another script than the system's legacy code page
// (Polish, Japanese) is found and read, and named in the refusal of a
// missing one.
TEST(JobCommand, AJobFileNamedInAnyScriptIsRead) {
    TempDir dir;
    const std::string name = "obra-\u0142\u00f3d\u017a-\u65e5\u672c.json";
    write_file(dir.file(name), two_mixes);
    const ProgramRun read = run(dir, " --obra " + shell_quoted(name));
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_NE(read.out.find("Traço 3 (1:2:2,5, fck 18 MPa), 1,750 m³"), std::string::npos)
        << read.err;
    const ProgramRun missing = run(dir, " --obra " + shell_quoted("falta-\u65e5\u672c.json"));
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("falta-\u65e5\u672c.json: o arquivo não existe."), std::string::npos)
        << missing.err;
}

// The text between a marker's opening and closing comments in the
// documentation, without the fence of its code block.
std::string documented(const std::string& page, const std::string& marker) {
    const std::string open = "<!-- " + marker + ":inicio -->\n";
    const std::size_t start = page.find(open);
    const std::size_t end = page.find("<!-- " + marker + ":fim -->");
    if (start == std::string::npos || end == std::string::npos) return {};
    const std::string block = page.substr(start + open.size(), end - start - open.size());
    const std::size_t body = block.find('\n') + 1;  // after the opening fence
    return block.substr(body, block.rfind("```") - body);
}

// The date line is the run's own.
std::string without_date(const std::string& text) {
    const std::size_t at = text.find("\nCalculado em ");
    if (at == std::string::npos) return text;
    return text.substr(0, at + 1) + text.substr(text.find('\n', at + 1) + 1);
}

TEST(JobCommand, TheDocumentedExamplePrintsWhatTheDocumentationShows) {
    const std::string docs = QLX_DOCS_DIR;
    const std::string page = read_file(docs + "/obra.md");
    const std::string example = read_file(docs + "/exemplo-obra.json");
    ASSERT_NE(example, "");
    EXPECT_EQ(documented(page, "exemplo-obra"), example);
    TempDir dir;
    write_file(dir.file("obra.json"), example);
    const ProgramRun r = run(dir, " --obra obra.json");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\nCalculado em "), std::string::npos);
    EXPECT_EQ(without_date(r.out), without_date(documented(page, "saida-exemplo")));
}

}  // namespace
