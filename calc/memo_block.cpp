#include "memo_block.h"

#include <cstring>
#include <optional>
#include <vector>

namespace calc {

namespace {

constexpr MemoTemplate make_template() {
    MemoTemplate t;
    std::size_t at = 0;
    std::size_t piece = 0;
    walk_block(
        [&](std::string_view text) {
            for (const char c : text)
                t.bytes[at++] = c;
        },
        [&] { t.start[++piece] = static_cast<uint16_t>(at); });
    t.start[++piece] = static_cast<uint16_t>(at);
    return t;
}

constexpr MemoTemplate block_template = make_template();

constexpr std::size_t longest_number_text = 14;

// One line of a block: fixed text, or a label followed by a number text.
struct BlockLine {
    std::string text;
    bool numbered = false;
};

// The block's lines, from the same walk that lays out its template: every
// line ends with its line end.
const std::vector<BlockLine>& block_lines() {
    static const std::vector<BlockLine> lines = [] {
        std::vector<BlockLine> l;
        BlockLine line;
        walk_block(
            [&](std::string_view text) {
                if (text != block_line_end) {
                    line.text += text;
                    return;
                }
                l.push_back(std::move(line));
                line = BlockLine{};
            },
            [&] { line.numbered = true; });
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

MemoBlock::MemoBlock(const CalculationTexts& texts) {
    const MemoTemplate& t = block_template;
    char* at = bytes_.data();
    for (std::size_t k = 0; k < MemoTemplate::pieces; ++k) {
        const std::size_t size = t.start[k + 1] - t.start[k];
        std::memcpy(at, t.bytes.data() + t.start[k], size);
        at += size;
        if (k < texts.texts.size()) {
            // A number text's whole room is copied, which the block's room
            // allows: one copy of a fixed size; what lies beyond its length is
            // overwritten by the next piece.
            const textio::NumberText& number = texts.texts[k];
            std::memcpy(at, number.bytes, sizeof number.bytes);
            at += number.length;
        }
    }
    size_ = static_cast<std::size_t>(at - bytes_.data());
}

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

std::size_t torn_tail_bytes(std::string_view tail, int64_t length) {
    if (tail.empty() || length % textio::torn_write_page != 0) return 0;
    const int64_t tail_start = length - static_cast<int64_t>(tail.size());
    const std::string_view first_line = block_lines().front().text;
    for (std::size_t at = 0; at < tail.size(); ++at) {
        const std::string_view rest = tail.substr(at);
        // After the block's own line end, or at the file's start, any proper
        // beginning of a block is one. After a person's line feed alone, or
        // after a person's text with no line end, only one that holds the
        // block's whole first line: a blank or a " P" there is the person's.
        const bool after_block_line_end = (at == 0 && tail_start == 0) ||
                                          (at >= 2 && tail[at - 2] == '\r' && tail[at - 1] == '\n');
        const bool first_line_whole = rest.starts_with(first_line) &&
                                      rest.substr(first_line.size()).starts_with(block_line_end);
        if ((after_block_line_end || first_line_whole) &&
            match_memo_block(rest) == BlockMatch::torn)
            return rest.size();
    }
    return 0;
}

const textio::TailRepair& memo_tail_repair() {
    static const textio::TailRepair repair{longest_block(), torn_tail_bytes};
    return repair;
}

}  // namespace calc
