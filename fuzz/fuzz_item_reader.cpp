// The item reader on arbitrary bytes, read both as a typed line and as a
// redirected stream with put-back, and the number and text questions on the
// same bytes.
//
// Checked for every item: it stays within its limit and is followed by its
// zero byte; the line position stays inside the line; both sources give the
// same items, marks and values and stand at the same byte afterwards; the
// value is the one the C library's conversions give; input_number and
// input_text take exactly these items from standard input.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console_memory.h"
#include "fuzz_support.h"
#include "item_reader.h"
#include "prompted_input.h"

namespace {

using textio::InputContext;
using textio::InputSource;
using textio::ItemResult;

constexpr fuzzing::Failure fail{"fuzz_item_reader", "item"};

// Standard input that counts the bytes taken from it.
class CountingStream final : public textio::ByteStream {
  public:
    CountingStream(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    int read_byte() override { return at_ == size_ ? textio::end_mark : data_[at_++]; }
    std::size_t taken() const { return at_; }

  private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

bool same_float(float a, float b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The integer conversions as the C library and the radix prefixes define
// them, independently of the reader's own.
template <typename Unsigned>
Unsigned reference_integer(const char* item, int length) {
    int at = 0;
    while (at < length && item[at] == ' ')
        ++at;
    if (at == length) return 0;
    if (length - at >= 2 && item[at] == '&') {
        int radix = 8;
        const char prefix = item[at + 1];
        if (prefix == 'H' || prefix == 'h') radix = 16;
        if (prefix == 'B' || prefix == 'b') radix = 2;
        at += (radix != 8 || prefix == 'O' || prefix == 'o') ? 2 : 1;
        Unsigned value = 0;
        for (; at < length; ++at) {
            const char c = item[at];
            int d = -1;
            if (c >= '0' && c <= '9') d = c - '0';
            if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            if (d < 0 || d >= radix) break;
            value = static_cast<Unsigned>(value * static_cast<Unsigned>(radix) +
                                          static_cast<Unsigned>(d));
        }
        return value;
    }
    // Items of up to 18 bytes cannot overflow 64 bits, so strtoull's
    // saturation never shows; a minus sign negates in the unsigned type.
    const std::string copy(item + at, item + length);
    return static_cast<Unsigned>(std::strtoull(copy.c_str(), nullptr, 10));
}

// False when strtod would read a hexadecimal number, an infinity or a NaN by
// name: the reader takes plain decimal numbers only.
bool reference_real(const char* item, float& value) {
    char* end = nullptr;
    const double wide = std::strtod(item, &end);
    for (const char* p = item; p < end; ++p) {
        if (std::strchr("xXiInN", *p) != nullptr) return false;
    }
    value = static_cast<float>(wide);
    return true;
}

// The value of a number item by the conversion rules, or false when the
// reference cannot tell.
bool reference_value(const char* item, const ItemResult& r, float& value) {
    const int n = r.length;
    if (r.real_mark || (n > 18 && item[0] != '&')) return reference_real(item, value);
    if (n <= 9) {
        value = static_cast<float>(static_cast<int32_t>(reference_integer<uint32_t>(item, n)));
    } else {
        value = static_cast<float>(static_cast<int64_t>(reference_integer<uint64_t>(item, n)));
    }
    return true;
}

struct Item {
    std::string bytes;
    ItemResult result;
};

// Reads one item into a buffer of exactly limit + 1 bytes, so that the
// sanitizer sees any byte written past it.
Item read_checked(InputContext& in, int limit, bool text_mode, std::size_t k) {
    std::vector<char> buffer(static_cast<std::size_t>(limit) + 1, '\xA5');
    const ItemResult r = textio::read_item(in, buffer.data(), limit, text_mode);
    if (r.length < 0 || r.length > limit) fail("item length outside 0 to the limit", k);
    if (buffer[static_cast<std::size_t>(r.length)] != '\0') fail("no zero byte after the item", k);
    return {std::string(buffer.data(), static_cast<std::size_t>(r.length)), r};
}

// Which kind of item the k-th read takes in each pass: numbers only, texts
// only, or the two in turn as the dialogue asks them.
bool text_mode_of(int pass, std::size_t k) {
    return pass == 1 || (pass == 2 && k % 2 == 1);
}

void run_pass(const uint8_t* data, std::size_t size, int pass) {
    InputContext line;
    line.source = InputSource::line;
    line.line.assign(reinterpret_cast<const char*>(data), size);

    CountingStream stream_bytes(data, size);
    InputContext stream;
    stream.source = InputSource::stream;
    stream.standard_input.stream = &stream_bytes;

    // Questions on the same bytes as redirected standard input.
    textio::MemoryConsole console;
    console.set_input_is_console(false);
    console.set_output_is_console(false);
    CountingStream question_bytes(data, size);
    textio::PlatformFileSystem file_system;
    textio::ManualExitSteps exit_steps;
    textio::TextServices services(console, question_bytes, file_system, exit_steps);

    // Every item takes at least one byte, so the line is used up after at
    // most size items; one more read past its end must give an empty item.
    for (std::size_t k = 0; k <= size + 1; ++k) {
        const bool text_mode = text_mode_of(pass, k);
        const int limit = text_mode ? textio::text_item_limit : textio::number_item_limit;
        const bool line_was_done = line.position == static_cast<int32_t>(size);

        const Item from_line = read_checked(line, limit, text_mode, k);
        if (line.position < 0 || line.position > static_cast<int32_t>(size))
            fail("line position outside the line", k);
        const Item from_stream = read_checked(stream, limit, text_mode, k);
        if (stream.standard_input.put_back_count > 1) fail("more than one byte put back", k);

        if (from_line.bytes != from_stream.bytes) fail("line and stream give different items", k);
        if (from_line.result.real_mark != from_stream.result.real_mark)
            fail("line and stream give different real marks", k);
        const auto stream_at =
            stream_bytes.taken() - static_cast<std::size_t>(stream.standard_input.put_back_count);
        if (stream_at != static_cast<std::size_t>(line.position))
            fail("line and stream stand at different bytes", k);
        if (line_was_done && !from_line.bytes.empty()) fail("an item after the end", k);

        textio::prompt_line(services, "", 0, -1);
        if (text_mode) {
            std::string answer = "previous";
            textio::input_text(services, answer);
            // The answer is the item up to its first zero byte.
            if (answer != from_line.bytes.substr(0, from_line.bytes.find('\0')))
                fail("input_text differs from the item", k);
        } else {
            const float value =
                textio::number_item_value(from_line.bytes.c_str(), from_line.result);
            float answer = -12345.0f;
            textio::input_number(services, answer);
            if (!same_float(answer, value)) fail("input_number differs from the item's value", k);
            float expected = 0;
            if (reference_value(from_line.bytes.c_str(), from_line.result, expected) &&
                !same_float(value, expected)) {
                std::fprintf(stderr, "item '%s': %.9g, conversion gives %.9g\n",
                             from_line.bytes.c_str(), static_cast<double>(value),
                             static_cast<double>(expected));
                fail("value differs from the C library's conversion", k);
            }
        }
        if (line_was_done) break;
    }
    if (line.position != static_cast<int32_t>(size)) fail("line not used up", size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Typed lines are short; a longer run adds nothing but time.
    if (size > 20000) return -1;
    for (int pass = 0; pass < 3; ++pass)
        run_pass(data, size, pass);
    return 0;
}
