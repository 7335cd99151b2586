// The program entry: --help and --version answered here, as command-line
// programs do; --obra (and --json) hand the run to the job command; any
// other argument is ignored and the dialogue runs.
#include <cstdio>
#include <string>
#include <string_view>

#include "build_settings.h"
#include "dialogue.h"
#include "job_command.h"

namespace {

// In Portuguese without accents, as the program's own texts are, then English.
constexpr std::string_view usage =
    "Uso: qlx102 [--help | --version]\n"
    "     qlx102 --obra ARQUIVO [--json]\n"
    "\n"
    "Calcula os materiais de concreto para pequenas obras: para um dos cinco\n"
    "tracos (1 a 5) e um volume em m^3, o cimento (kg e sacos de 50 kg), a areia\n"
    "seca, a brita e a agua, e as padiolas de areia e de brita.\n"
    "\n"
    "Faz quatro perguntas: ajuda (A ou a abre a pagina de ajuda), numero do\n"
    "traco, volume de concreto (com ponto decimal: 2.5) e se continua (C ou c).\n"
    "Cada calculo e acrescentado a memoria de calculo mc-qlx101.txt, na pasta\n"
    "em que o programa foi iniciado.\n"
    "Com a entrada redirecionada, cada resposta responde a pergunta seguinte, na\n"
    "ordem; uma resposta termina no fim da linha ou numa virgula, entao a linha\n"
    "2,5 responde a duas perguntas (2 e 5):\n"
    "  printf 'x\\n2\\n2.5\\nS\\n' | qlx102 > resultado.txt\n"
    "\n"
    "Uma obra inteira (pecas em varios tracos) vem de um arquivo JSON, descrito\n"
    "em docs/obra.md: a lista de compra, o custo, o plano de betonadas e as\n"
    "pecas saem em texto UTF-8, e cada traco grava o seu bloco na memoria de\n"
    "calculo.\n"
    "\n"
    "  --help          mostra este texto e termina\n"
    "  --version       mostra o nome e a versao e termina\n"
    "  --obra ARQUIVO  calcula a obra do arquivo (- para a entrada padrao)\n"
    "  --json          com --obra, escreve os numeros da obra em JSON\n"
    "Com --obra o codigo de saida e 0, 1 se a memoria nao foi gravada, 2 se o\n"
    "arquivo ou os argumentos foram recusados (nada e gravado).\n"
    "\n"
    "Usage: qlx102 [--help | --version]\n"
    "       qlx102 --obra FILE [--json]\n"
    "\n"
    "Works out the concrete materials for small works: for one of five mixes\n"
    "(1 to 5) and a volume in m^3, the cement (kg and 50 kg bags), dry sand,\n"
    "gravel and water, and the measuring boxes (padiolas) of sand and gravel.\n"
    "\n"
    "It asks four questions in Portuguese: help (A or a opens the help page),\n"
    "mix number, volume of concrete (with a decimal point: 2.5) and whether to\n"
    "go on (C or c). Every calculation is appended to the calculation memo\n"
    "mc-qlx101.txt in the folder the program was started in.\n"
    "With redirected input each answer answers the next question, in turn; an\n"
    "answer ends at the end of a line or at a comma, so the line 2,5 answers two\n"
    "questions (2 and 5):\n"
    "  printf 'x\\n2\\n2.5\\nS\\n' | qlx102 > results.txt\n"
    "\n"
    "A whole job (pieces in several mixes) comes from a JSON file, described in\n"
    "docs/obra.md: the purchase list, its cost, the plan of mixer loads and the\n"
    "pieces are printed as UTF-8 text, and each mix appends its block to the\n"
    "calculation memo.\n"
    "\n"
    "  --help          shows this text and ends\n"
    "  --version       shows the name and version and ends\n"
    "  --obra FILE     works out the job in FILE (- for standard input)\n"
    "  --json          with --obra, prints the job's figures as JSON\n"
    "With --obra the exit status is 0, 1 when the memo was not written, 2 when\n"
    "the file or the arguments were refused (nothing is written).\n";

// 0 once the text is out; 1 when standard output would not take it.
int print_and_end(std::string_view text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") return print_and_end(usage);
        if (argument == "--version") {
            return print_and_end(std::string("qlx102 ") + calc::build_settings::version + "\n");
        }
    }
    if (app::wants_job(argc, argv)) return app::run_job_command(argc, argv);
    calc::run_dialogue(argc, argv);
}
