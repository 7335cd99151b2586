// Map of this file: the arguments; the file read whole; the date; the run:
// read, figure, print, memo.
#include "job_command.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dialogue_texts.h"
#include "figures_json.h"
#include "file_stream.h"
#include "form_calculation.h"
#include "job_figures.h"
#include "job_file_reader.h"
#include "program_file.h"
#include "share_text.h"
#include "utf8_arguments.h"
#include "utf8_output.h"

namespace app {

namespace {

constexpr int status_memo_or_output_failed = 1;
constexpr int status_refused = 2;

// A job file larger than this is refused rather than read into memory.
constexpr std::size_t max_file_bytes = std::size_t{16} << 20;

constexpr std::string_view joined_file = "--obra=";

struct Arguments {
    std::string file;  // "-" for standard input
    bool json = false;
    std::string error;  // the usage error, if any
};

Arguments parse_arguments(const std::vector<std::string>& argv) {
    Arguments a;
    bool file_given = false;
    const std::size_t argc = argv.size();
    for (std::size_t i = 1; i < argc && a.error.empty(); ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--json") {
            a.json = true;
        } else if (argument == "--obra" || argument.starts_with(joined_file)) {
            // "--obra=FILE" too, as command-line programs take a long option's value.
            const bool joined = argument != "--obra";
            if (file_given)
                a.error = "--obra dado duas vezes.";
            else if (joined ? argument.size() == joined_file.size() : i + 1 >= argc)
                a.error = "--obra precisa do nome do arquivo da obra.";
            else
                a.file = joined ? std::string(argument.substr(joined_file.size())) : argv[++i];
            file_given = true;
        } else {
            a.error = "argumento desconhecido: " + std::string(argument) + ".";
        }
    }
    if (a.error.empty() && !file_given) a.error = "--json precisa de --obra ARQUIVO.";
    return a;
}

void say(std::string_view line) {
    textio::write_utf8_text(textio::StandardStream::error, std::string(line) + "\n");
}

std::string read_error(int error) {
    switch (error) {
        case ENOENT:
            return "o arquivo não existe.";
        case EACCES:
            return "sem permissão para ler o arquivo.";
        case EISDIR:
            return "é uma pasta, não um arquivo.";
        default:
            return "não foi possível ler o arquivo.";
    }
}

// The whole file, or why it could not be read.
bool read_file(const std::string& name, std::string& text, std::string& error) {
    std::FILE* file = name == "-" ? stdin : textio::open_utf8_for_reading(name);
    if (file == nullptr) {
        // Windows refuses to open a folder as a file with "no access".
        const int saved = errno;
        const bool folder = saved == EACCES && !textio::regular_file_exists(name);
        error = read_error(folder ? EISDIR : saved);
        return false;
    }
    char buffer[1 << 14];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
        if (text.size() > max_file_bytes) break;
    }
    const bool failed = std::ferror(file) != 0;
    const int saved = errno;
    if (file != stdin) std::fclose(file);
    if (failed)
        error = read_error(saved);
    else if (text.size() > max_file_bytes)
        error = "o arquivo passa de 16 MiB.";
    return error.empty();
}

// The local date and time of the run, as the share text shows it.
std::string today() {
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    if (local == nullptr) return {};
    char text[64] = {};
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d", local->tm_mday, local->tm_mon + 1,
                  local->tm_year + 1900, local->tm_hour, local->tm_min);
    return text;
}

int refused(const std::string& file, const job::Refusal& refusal) {
    const std::string where = refusal.field.empty() ? "" : refusal.field + ": ";
    say("qlx102: " + file + ": " + where + refusal.reason);
    return status_refused;
}

}  // namespace

bool wants_job(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--obra" || argument == "--json" || argument.starts_with(joined_file))
            return true;
    }
    return false;
}

int run_job_command(int argc, char** argv) {
    textio::prepare_text_output();
    const Arguments arguments = parse_arguments(textio::utf8_arguments(argc, argv));
    if (!arguments.error.empty()) {
        say("qlx102: " + arguments.error + " Uso: qlx102 --obra ARQUIVO [--json]");
        return status_refused;
    }
    std::string text;
    std::string error;
    if (!read_file(arguments.file, text, error)) {
        say("qlx102: " + arguments.file + ": " + error);
        return status_refused;
    }
    auto read = job::read_job(text);
    if (const auto* refusal = std::get_if<job::Refusal>(&read))
        return refused(arguments.file, *refusal);
    const job::Job& obra = std::get<job::Job>(read);
    auto figured = job::figure_job(obra);
    if (const auto* refusal = std::get_if<job::Refusal>(&figured))
        return refused(arguments.file, *refusal);
    const job::JobFigures& figures = std::get<job::JobFigures>(figured);

    const std::string date = today();
    const std::string output = arguments.json ? job::figures_json(obra, figures, date, 2) + "\n"
                                              : job::share_text(obra, figures, date);
    int status = 0;
    errno = 0;
    if (!textio::write_utf8_text(textio::StandardStream::output, output)) {
        // A reader that stops early (| head) is no fault worth a word; a full
        // disk or a device that takes nothing is.
        if (errno != EPIPE) say("qlx102: a saída não pôde ser escrita por inteiro.");
        status = status_memo_or_output_failed;
    }
    // One block per mix, in the job's order, as the dialogue appends it.
    textio::PlatformFileSystem file_system;
    for (const job::MixTotal& mix : figures.mixes) {
        if (!calc::append_form_memo(file_system, mix.calculation)) {
            say(calc::texts::memo_warning);
            status = status_memo_or_output_failed;
        }
    }
    return status;
}

}  // namespace app
