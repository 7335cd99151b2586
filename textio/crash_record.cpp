#include "crash_record.h"

#include <charconv>

namespace textio {

namespace {

// The text of a crash record, as `getfattr -d` shows it: its form (1), the start,
// the length, the digest and the page digests, each after one blank:
//   1 8192 1968 <16 hex digits> <16 hex digits>...
// A memo block's crash record stays within 60 bytes, which ext4 keeps in the
// file's inode: one in a block of its own costs ten times as much to set and
// remove (0.1 ms).
constexpr std::string_view crash_record_head = "1 ";

// The digest takes the bytes eight at a time, as a little-endian word on every
// machine: a multiply and a shift a word, then the last bytes, the length and
// a final mix. A memo block's crash record costs about 3,400 instructions.
constexpr uint64_t digest_seed = 0x9e3779b97f4a7c15u;
constexpr uint64_t digest_factor = 0xff51afd7ed558ccdu;

uint64_t mix(uint64_t state, uint64_t word) {
    state = (state ^ word) * digest_factor;
    return state ^ (state >> 29);
}

// Spelled out, so that compilers make one load of it.
uint64_t word_at(const char* at) {
    const auto* b = reinterpret_cast<const unsigned char*>(at);
    return uint64_t{b[0]} | uint64_t{b[1]} << 8 | uint64_t{b[2]} << 16 | uint64_t{b[3]} << 24 |
           uint64_t{b[4]} << 32 | uint64_t{b[5]} << 40 | uint64_t{b[6]} << 48 |
           uint64_t{b[7]} << 56;
}

// The digest of a run of bytes as it grows: the whole words taken so far.
struct Digest {
    uint64_t state = digest_seed;
    std::size_t done = 0;  // a multiple of 8

    // The digest of the first `end` bytes of `bytes`; `end` never goes back.
    uint64_t of(std::string_view bytes, std::size_t end) {
        for (; done + 8 <= end; done += 8)
            state = mix(state, word_at(bytes.data() + done));
        uint64_t last = 0;
        for (std::size_t k = end; k > done; --k)
            last = last << 8 | static_cast<unsigned char>(bytes[k - 1]);
        const uint64_t h = mix(mix(state, last), end) * 0xc4ceb9fe1a85ec53u;
        return h ^ (h >> 33);
    }
};

// The value's 16 hex digits at `out`.
void write_hex(char* out, uint64_t value) {
    constexpr char digits[] = "0123456789abcdef";
    for (int k = 0; k < 16; ++k)
        out[k] = digits[(value >> (60 - 4 * k)) & 0xF];
}

void append_hex(std::string& text, uint64_t value) {
    char hex[16];
    write_hex(hex, value);
    text.append(hex, sizeof hex);
}

// The page boundaries strictly inside a block of `length` bytes at `start`.
int64_t first_boundary(int64_t start) {
    return (start / torn_write_page + 1) * torn_write_page;
}
std::size_t boundaries_inside(int64_t start, int64_t length) {
    const int64_t end = start + length;
    const int64_t first = first_boundary(start);
    return first >= end ? 0 : static_cast<std::size_t>((end - 1 - first) / torn_write_page + 1);
}

// Reads what `text` holds at `at` into `value`: `expected` literally, a
// decimal number or 16 lowercase hex digits; false when it is not there.
struct Reader {
    std::string_view text;
    std::size_t at = 0;

    bool literal(std::string_view expected) {
        if (text.substr(at, expected.size()) != expected) return false;
        at += expected.size();
        return true;
    }
    bool decimal(int64_t& value) {
        const char* begin = text.data() + at;
        const char* end = text.data() + text.size();
        if (begin == end || *begin < '0' || *begin > '9') return false;
        const auto [stop, error] = std::from_chars(begin, end, value);
        if (error != std::errc{} || stop - begin > 18) return false;
        at += static_cast<std::size_t>(stop - begin);
        return true;
    }
    bool hex(uint64_t& value) {
        if (text.size() - at < 16) return false;
        value = 0;
        for (std::size_t k = 0; k < 16; ++k) {
            const char c = text[at + k];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
            if (digit < 0) return false;
            value = value << 4 | static_cast<uint64_t>(digit);
        }
        at += 16;
        return true;
    }
};

}  // namespace

uint64_t block_digest(std::string_view bytes) {
    return Digest{}.of(bytes, bytes.size());
}

std::string crash_record_text(int64_t start, std::string_view block) {
    const auto length = static_cast<int64_t>(block.size());
    // One pass: the digest so far at each page boundary, then at the end;
    // the whole block's goes first in the text, into the room kept for it.
    Digest digest;
    std::string text;
    text.reserve(crash_record_head.size() + 2 * 20 + 17 * (boundaries_inside(start, length) + 1));
    text += crash_record_head;
    text += std::to_string(start);
    text += ' ';
    text += std::to_string(length);
    text += ' ';
    const std::size_t whole_at = text.size();
    text.append(16, '0');
    for (int64_t boundary = first_boundary(start); boundary < start + length;
         boundary += torn_write_page) {
        text += ' ';
        append_hex(text, digest.of(block, static_cast<std::size_t>(boundary - start)));
    }
    write_hex(text.data() + whole_at, digest.of(block, block.size()));
    return text;
}

std::optional<CrashRecord> read_crash_record(std::string_view text) {
    Reader in{text};
    CrashRecord r;
    if (!in.literal(crash_record_head) || !in.decimal(r.start) || !in.literal(" ") ||
        !in.decimal(r.length) || r.length < 1 || !in.literal(" ") || !in.hex(r.digest))
        return std::nullopt;
    const std::size_t pages = boundaries_inside(r.start, r.length);
    for (std::size_t k = 0; k < pages; ++k) {
        uint64_t digest = 0;
        if (!in.literal(" ") || !in.hex(digest)) return std::nullopt;
        r.page_digests.push_back(digest);
    }
    if (in.at != text.size()) return std::nullopt;
    return r;
}

CrashVerdict judge_by_crash_record(const CrashRecord& r, std::string_view bytes) {
    const auto n = static_cast<int64_t>(bytes.size());
    if (n > r.length) return CrashVerdict::other;
    if (n == r.length)
        return block_digest(bytes) == r.digest ? CrashVerdict::whole : CrashVerdict::other;
    // The run died before its first byte reached the file.
    if (n == 0) return CrashVerdict::torn;
    const int64_t end = r.start + n;
    if (end % torn_write_page != 0) return CrashVerdict::other;
    const auto page = static_cast<std::size_t>((end - first_boundary(r.start)) / torn_write_page);
    if (page >= r.page_digests.size()) return CrashVerdict::other;
    return block_digest(bytes) == r.page_digests[page] ? CrashVerdict::torn : CrashVerdict::other;
}

}  // namespace textio
