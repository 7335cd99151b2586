// The whole dialogue with arbitrary bytes as redirected standard input, in a
// working folder of its own.
//
// Checked after every run: the status is 0; the memo file holds nothing but
// whole 41-line blocks, each beginning with the banner and carrying the fixed
// lines and labels with number texts after them; standard output begins with
// the introduction, shows one report per memo block, each the same lines as
// its block's results, and no memo warning; no file channel is left open.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "console_memory.h"
#include "dialogue.h"
#include "dialogue_texts.h"
#include "fuzz_support.h"

namespace {

constexpr std::string_view memo_name = "mc-qlx101.txt";
constexpr std::string_view report_heading = " Resultados:\r\n";
constexpr int block_lines = 41;
constexpr int report_first = 21;  // block line of " Resultados:", counted from 0
constexpr int report_lines = 19;

constexpr fuzzing::Failure fail{"fuzz_dialogue", "at"};

struct Session {
    int status = -1;
    std::string out;
    std::string memo;
    std::size_t commands = 0;
    bool channel_left_open = false;
};

std::string read_memo() {
    std::ifstream in(std::string(memo_name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The program as installed in the working folder, with its help page, so that
// a help answer opens something the run can count.
const textio::ProgramFile& installed_program() {
    static const textio::ProgramFile program = [] {
        const auto root = std::filesystem::current_path() / "fuzz-install";
        std::filesystem::create_directories(root / "share/doc/qlx102");
        std::ofstream(root / "share/doc/qlx102/ajuda.html") << "<html></html>";
        return textio::ProgramFile{(root / "bin/qlx102").string(), textio::PathStyle::posix};
    }();
    return program;
}

Session run(std::string input) {
    std::filesystem::remove(std::string(memo_name));
    textio::MemoryConsole console;
    console.set_program_file(installed_program());
    console.set_input_is_console(false);
    console.set_output_is_console(false);
    fuzzing::ServicesOn on(console, std::move(input));
    Session session;
    session.status = calc::run_session(on.s, 0, nullptr);
    for (textio::TextChannel c = textio::first_file_channel; c <= textio::last_file_channel; ++c) {
        if (on.s.files.open_channel(c) != nullptr) session.channel_left_open = true;
    }
    on.exit_steps.run_all();
    session.out = console.redirected_output();
    session.memo = read_memo();
    session.commands = console.commands().size() + console.opened_pages().size();
    return session;
}

// Lines ended by CR LF; false when the text does not end in one.
bool split_lines(std::string_view text, std::vector<std::string_view>& lines) {
    lines.clear();
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string_view::npos) return false;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return true;
}

// A blank or a minus sign, then what "%.7g" writes: at most 15 characters.
bool is_number_text(std::string_view t) {
    if (t.size() < 2 || t.size() > 15) return false;
    if (t[0] != ' ' && t[0] != '-') return false;
    if (t[0] == ' ' && t[1] == '-') return false;
    const std::string_view rest = t.substr(1);
    if (rest == "inf" || rest == "nan") return true;
    return rest.find_first_not_of("0123456789.e+-") == std::string_view::npos;
}

// What every block shares with the reference block: its fixed lines, and the
// labels in front of its numbers.
struct BlockShape {
    std::vector<std::string> lines;  // whole lines, or labels up to their "="
    std::vector<bool> numbered;
};

struct Reference {
    BlockShape block;
    std::string intro;  // standard output before the first question's answer is used
};

Reference make_reference() {
    const Session worked = run("x\n2\n2.5\nS\n");
    std::vector<std::string_view> lines;
    if (worked.status != 0 || !split_lines(worked.memo, lines) || lines.size() != block_lines)
        fail("the worked example gives no single memo block", 0);
    Reference ref;
    for (int k = 0; k < block_lines; ++k) {
        const std::string_view line = lines[static_cast<std::size_t>(k)];
        const bool numbered = k == 19 || k == 20 || (k > report_first && k < block_lines - 1);
        const std::size_t equals = line.rfind('=');
        if (numbered && equals == std::string_view::npos) fail("reference label without '='", k);
        ref.block.lines.emplace_back(numbered ? line.substr(0, equals + 1) : line);
        ref.block.numbered.push_back(numbered);
    }
    const std::string data = "\r\n" + std::string(calc::texts::data_heading) + "\r\n";
    const std::size_t intro_end = worked.out.find(data);
    if (intro_end == std::string::npos) fail("no data heading in the worked example", 0);
    ref.intro = worked.out.substr(0, intro_end + data.size());
    return ref;
}

void check_block(const Reference& ref, const std::vector<std::string_view>& lines,
                 std::size_t first) {
    for (int k = 0; k < block_lines; ++k) {
        const std::string_view line = lines[first + static_cast<std::size_t>(k)];
        const std::string& expected = ref.block.lines[static_cast<std::size_t>(k)];
        if (!ref.block.numbered[static_cast<std::size_t>(k)]) {
            if (line != expected) fail("memo line differs from the block's fixed line", first + k);
            continue;
        }
        if (line.substr(0, expected.size()) != expected)
            fail("memo line without its label", first + k);
        if (!is_number_text(line.substr(expected.size())))
            fail("memo line without a number text", first + k);
    }
    const std::string_view mix = lines[first + 19].substr(ref.block.lines[19].size());
    if (mix.size() != 2 || mix[0] != ' ' || mix[1] < '1' || mix[1] > '5')
        fail("memo block for a mix number that names no mix", first);
}

void check(const Reference& ref, const Session& s) {
    if (s.status != 0) fail("status not 0", 0);
    if (s.channel_left_open) fail("a file channel is open after the dialogue", 0);
    if (s.commands > 1) fail("the help command ran more than once", s.commands);
    if (s.out.compare(0, ref.intro.size(), ref.intro) != 0)
        fail("standard output does not begin with the introduction", 0);
    if (s.out.find(calc::texts::memo_warning) != std::string::npos)
        fail("memo warning in a writable folder", 0);

    std::vector<std::string_view> memo;
    if (!split_lines(s.memo, memo)) fail("memo does not end with a line end", s.memo.size());
    if (memo.size() % block_lines != 0) fail("memo is not whole blocks", memo.size());
    const std::size_t blocks = memo.size() / block_lines;
    for (std::size_t b = 0; b < blocks; ++b)
        check_block(ref, memo, b * block_lines);

    // The reports on standard output, in order, against the blocks' results.
    std::size_t reports = 0;
    for (std::size_t at = s.out.find(report_heading); at != std::string::npos;
         at = s.out.find(report_heading, at + 1)) {
        if (reports >= blocks) fail("more reports than memo blocks", at);
        std::string expected;
        for (int k = 0; k < report_lines; ++k) {
            expected += memo[reports * block_lines + report_first + static_cast<std::size_t>(k)];
            expected += "\r\n";
        }
        if (s.out.compare(at, expected.size(), expected) != 0)
            fail("report differs from its memo block", at);
        ++reports;
    }
    if (reports != blocks) fail("fewer reports than memo blocks", reports);
    if (s.out.size() < 2 || s.out.compare(s.out.size() - 2, 2, "\r\n") != 0)
        fail("standard output does not end with a line end", s.out.size());
}

// One working folder per process, made before the first run and removed
// when the process ends normally.
class WorkFolder {
  public:
    WorkFolder() : home_(std::filesystem::current_path()) {
        std::string folder =
            (std::filesystem::temp_directory_path() / "qlx102-fuzz-dialogue-XXXXXX").string();
        if (mkdtemp(folder.data()) == nullptr) fail("no temporary folder", 0);
        folder_ = folder;
        std::filesystem::current_path(folder_);
    }
    ~WorkFolder() {
        std::error_code ignored;
        std::filesystem::current_path(home_, ignored);
        std::filesystem::remove_all(folder_, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

  private:
    std::filesystem::path home_;
    std::filesystem::path folder_;
};

const Reference& reference() {
    static const WorkFolder folder;
    static const Reference ref = make_reference();
    return ref;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    reference();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Every calculation takes a few bytes and writes a 2 KB block; a longer
    // input only makes the run slower.
    if (size > 4096) return -1;
    check(reference(), run(std::string(reinterpret_cast<const char*>(data), size)));
    return 0;
}
