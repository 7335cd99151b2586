#include "memo_block.h"

#include <optional>
#include <vector>

#include "dialogue.h"
#include "dialogue_texts.h"
#include "results_report.h"

namespace calc {

namespace {

constexpr std::size_t longest_number_text = 14;

// One line of a block: fixed text, or a label followed by a number text.
struct BlockLine {
    std::string text;
    bool numbered = false;
};

const std::vector<BlockLine>& block_lines() {
    static const std::vector<BlockLine> lines = [] {
        std::vector<BlockLine> l;
        for (const std::string& banner : banner_lines())
            l.push_back({banner, false});
        l.push_back({"", false});
        l.push_back({std::string(texts::data_heading), false});
        l.push_back({std::string(texts::mix_prompt), true});
        l.push_back({std::string(texts::volume_prompt), true});
        l.push_back({" Resultados:", false});
        for (std::string_view label : result_labels())
            l.push_back({std::string(label), true});
        l.push_back({"", false});
        return l;
    }();
    return lines;
}

std::size_t longest_block() {
    std::size_t n = 0;
    for (const BlockLine& line : block_lines()) {
        n += line.text.size() + 2 + (line.numbered ? longest_number_text : 0);
    }
    return n;
}

bool in_number_text(char c) {
    return c == ' ' || c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9') ||
           (c >= 'a' && c <= 'z');
}

}  // namespace

BlockMatch match_memo_block(std::string_view bytes) {
    std::size_t at = 0;
    // Consumes `expected`; a result when the bytes end inside it or differ.
    auto take = [&](std::string_view expected) -> std::optional<BlockMatch> {
        const std::size_t n = std::min(expected.size(), bytes.size() - at);
        if (bytes.compare(at, n, expected.substr(0, n)) != 0) return BlockMatch::foreign;
        at += n;
        if (n < expected.size()) return BlockMatch::torn;
        return std::nullopt;
    };
    for (const BlockLine& line : block_lines()) {
        if (auto m = take(line.text)) return *m;
        if (line.numbered) {
            const std::size_t start = at;
            while (at < bytes.size() && at - start <= longest_number_text &&
                   in_number_text(bytes[at]))
                ++at;
            const std::size_t length = at - start;
            if (length > longest_number_text) return BlockMatch::foreign;
            if (at == bytes.size()) return BlockMatch::torn;
            if (length == 0) return BlockMatch::foreign;
        }
        if (auto m = take("\r\n")) return *m;
    }
    return at == bytes.size() ? BlockMatch::whole : BlockMatch::foreign;
}

bool drop_torn_block(textio::FileSystem& file_system, const std::string& name) {
    std::string tail;
    int64_t length = 0;
    if (!file_system.read_tail(name, longest_block(), tail, length)) return false;
    const std::string_view bytes = tail;
    auto cut_from = [&](std::size_t start) {
        return file_system.truncate(name, length - static_cast<int64_t>(bytes.size() - start));
    };
    // A torn block that got past its first line starts at the last first line.
    const std::string first_line = banner_lines()[0] + "\r\n";
    const std::size_t last_start = bytes.rfind(first_line);
    if (last_start != std::string_view::npos &&
        match_memo_block(bytes.substr(last_start)) == BlockMatch::torn) {
        return cut_from(last_start);
    }
    // One torn inside its first line is the file's last few bytes.
    const std::size_t first =
        bytes.size() > first_line.size() ? bytes.size() - first_line.size() + 1 : 0;
    for (std::size_t start = first; start < bytes.size(); ++start) {
        if (std::string_view(first_line).starts_with(bytes.substr(start))) return cut_from(start);
    }
    return false;
}

}  // namespace calc
