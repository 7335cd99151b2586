#include "item_reader.h"

#include <cmath>
#include <cstring>

#include "decimal_conversion.h"

namespace textio {

namespace {

bool is_blank(int c) {
    return c == ' ' || c == '\t';
}

// The white space that the C library's conversions skip in the "C" locale.
bool is_c_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Consumes or puts back the byte that ended an item.
void end_item_at(InputContext& in, int t) {
    while (is_blank(t))
        t = next_input_char(in);
    if (t == end_mark || t == '\n' || t == ',') return;
    if (t == '\r') {
        int after = next_input_char(in);
        if (after != '\n' && after != end_mark)
            put_back_input_char(in, static_cast<uint8_t>(after));
        return;
    }
    put_back_input_char(in, static_cast<uint8_t>(t));
}

int digit_value(char c, int radix) {
    int v = 99;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    return v < radix ? v : -1;
}

// Shared by both widths: unsigned arithmetic that wraps, read back as signed.
template <typename Unsigned>
Unsigned item_to_unsigned(const char* item, int length) {
    int at = 0;
    while (at < length && item[at] == ' ')
        ++at;
    if (at == length) return 0;
    int radix = 10;
    if (length - at >= 2 && item[at] == '&') {
        switch (item[at + 1]) {
            case 'H':
            case 'h':
                radix = 16;
                at += 2;
                break;
            case 'O':
            case 'o':
                radix = 8;
                at += 2;
                break;
            case 'B':
            case 'b':
                radix = 2;
                at += 2;
                break;
            default:
                radix = 8;
                at += 1;
                break;
        }
    } else {
        // As the C library's unsigned conversion: white space, a sign, digits;
        // a minus negates in the unsigned type.
        while (at < length && is_c_space(item[at]))
            ++at;
        bool negative = false;
        if (at < length && (item[at] == '+' || item[at] == '-')) negative = item[at++] == '-';
        Unsigned value = 0;
        for (; at < length && is_digit(item[at]); ++at) {
            value = static_cast<Unsigned>(value * 10u + static_cast<Unsigned>(item[at] - '0'));
        }
        return negative ? static_cast<Unsigned>(Unsigned{0} - value) : value;
    }
    Unsigned value = 0;
    for (; at < length; ++at) {
        int d = digit_value(item[at], radix);
        if (d < 0) break;
        value =
            static_cast<Unsigned>(value * static_cast<Unsigned>(radix) + static_cast<Unsigned>(d));
    }
    return value;
}

}  // namespace

int next_input_char(InputContext& in) {
    if (in.source == InputSource::line) {
        if (in.position >= static_cast<int32_t>(in.line.size())) return end_mark;
        return static_cast<unsigned char>(in.line[static_cast<size_t>(in.position++)]);
    }
    StreamInput& s = in.standard_input;
    if (s.put_back_count > 0) return s.put_back[static_cast<size_t>(--s.put_back_count)];
    return s.stream != nullptr ? s.stream->read_byte() : end_mark;
}

TextStatus put_back_input_char(InputContext& in, uint8_t byte) {
    if (in.source == InputSource::line) {
        if (in.position > 0) --in.position;
        return status_ok;
    }
    StreamInput& s = in.standard_input;
    if (s.put_back_count == static_cast<int>(s.put_back.size())) return status_io_failed;
    s.put_back[static_cast<size_t>(s.put_back_count++)] = byte;
    return status_ok;
}

bool stream_has_input(InputContext& in) {
    StreamInput& s = in.standard_input;
    if (s.put_back_count > 0) return true;
    if (s.stream == nullptr) return false;
    int c = s.stream->read_byte();
    if (c == end_mark) return false;
    s.put_back[static_cast<size_t>(s.put_back_count++)] = static_cast<uint8_t>(c);
    return true;
}

namespace {

// Where an item's bytes go as they are stored: a buffer of limit + 1 bytes
// that ends with a zero byte, or a text that grows with them.
struct BufferStore {
    char* buffer;
    void put(int at, char byte) { buffer[at] = byte; }
    void end(int at) { buffer[at] = '\0'; }
};
struct TextStore {
    std::string& text;
    void put(int, char byte) { text += byte; }
    void end(int) {}
};

template <typename Store>
ItemResult read_item_into(InputContext& in, Store out, int limit, bool text_mode) {
    ItemResult result;
    int n = 0;
    int c = next_input_char(in);
    while (is_blank(c))
        c = next_input_char(in);
    if (c == end_mark) {
        out.end(0);
        return result;
    }
    bool quoting = false;
    bool radix = false;
    for (;;) {
        bool stored = false;
        auto store = [&](int byte) {
            out.put(n++, static_cast<char>(byte));
            stored = true;
        };
        if (is_blank(c)) {
            if (!text_mode && !quoting) {
                end_item_at(in, c);
                break;
            }
            store(c);
        } else if (c == '\n') {
            break;
        } else if (c == '\r') {
            end_item_at(in, c);
            break;
        } else if (c == ',') {
            if (!quoting) break;
            store(c);
        } else if (c == '"') {
            if (!quoting) {
                if (n == 0) {
                    quoting = true;
                } else {
                    store(c);
                }
            } else if (text_mode) {
                end_item_at(in, next_input_char(in));
                break;
            } else {
                quoting = false;
            }
        } else if (c == '&') {
            store(c);
            radix = true;
        } else if (c == '.' || c == 'E' || c == 'e') {
            store(c);
            if (!radix) result.real_mark = true;
        } else if ((c == 'D' || c == 'd') && !text_mode && !radix) {
            store(c == 'D' ? 'E' : 'e');
            result.real_mark = true;
        } else {
            store(c);
        }
        int t = next_input_char(in);
        if ((stored && n == limit) || t == end_mark) {
            end_item_at(in, t);
            break;
        }
        c = t;
    }
    out.end(n);
    result.length = n;
    return result;
}

}  // namespace

ItemResult read_item(InputContext& in, char* buffer, int limit, bool text_mode) {
    return read_item_into(in, BufferStore{buffer}, limit, text_mode);
}

ItemResult read_text_item(InputContext& in, std::string& text, int limit) {
    text.clear();
    return read_item_into(in, TextStore{text}, limit, true);
}

int32_t item_to_int32(const char* item, int length) {
    return static_cast<int32_t>(item_to_unsigned<uint32_t>(item, length));
}

int64_t item_to_int64(const char* item, int length) {
    return static_cast<int64_t>(item_to_unsigned<uint64_t>(item, length));
}

double item_to_real(const char* item, int length) {
    int at = 0;
    while (at < length && is_c_space(item[at]))
        ++at;
    bool negative = false;
    if (at < length && (item[at] == '+' || item[at] == '-')) negative = item[at++] == '-';
    const int start = at;
    int integer_digits = 0;
    int first_nonzero = -1;  // decimal exponent of the first significant digit
    for (; at < length && is_digit(item[at]); ++at, ++integer_digits) {
        if (first_nonzero < 0 && item[at] != '0') first_nonzero = at;
    }
    int fraction_digits = 0;
    int leading_fraction_zeros = 0;
    if (at < length && item[at] == '.') {
        for (++at; at < length && is_digit(item[at]); ++at, ++fraction_digits) {
            if (first_nonzero < 0 && item[at] != '0') first_nonzero = at;
            if (first_nonzero < 0) ++leading_fraction_zeros;
        }
    }
    if (integer_digits + fraction_digits == 0) return 0.0;
    int end = at;
    long long exponent = 0;
    if (at < length && (item[at] == 'e' || item[at] == 'E')) {
        int e = at + 1;
        bool exp_negative = false;
        if (e < length && (item[e] == '+' || item[e] == '-')) exp_negative = item[e++] == '-';
        if (e < length && is_digit(item[e])) {
            for (; e < length && is_digit(item[e]); ++e) {
                if (exponent < 1000000000) exponent = exponent * 10 + (item[e] - '0');
            }
            if (exp_negative) exponent = -exponent;
            end = e;
        }
    }
    double value = 0.0;
    const std::errc parsed = decimal_to_double(item + start, item + end, value);
    if (parsed == std::errc::result_out_of_range) {
        // Only the magnitude can be out of range: decide which way from the
        // position of the first significant digit.
        long long magnitude =
            integer_digits > 0 && first_nonzero >= start && first_nonzero < start + integer_digits
                ? (start + integer_digits - first_nonzero) + exponent
                : exponent - leading_fraction_zeros;
        value = first_nonzero < 0 || magnitude <= 0 ? 0.0 : HUGE_VAL;
    } else if (parsed != std::errc{}) {
        value = 0.0;
    }
    return negative ? -value : value;
}

std::string_view item_text(const char* item, const ItemResult& result) {
    const auto length = static_cast<std::size_t>(result.length);
    const void* zero = std::memchr(item, 0, length);
    return {item, zero == nullptr
                      ? length
                      : static_cast<std::size_t>(static_cast<const char*>(zero) - item)};
}

float number_item_value(const char* item, const ItemResult& result) {
    // The choice of conversion counts every byte of the item; each conversion
    // stops at its zero byte, as the C library's do.
    const int n = result.length;
    if (result.real_mark) return static_cast<float>(item_to_real(item, n));
    if (n <= 9) return static_cast<float>(item_to_int32(item, n));
    if (n <= 18 || item[0] == '&') return static_cast<float>(item_to_int64(item, n));
    return static_cast<float>(item_to_real(item, n));
}

}  // namespace textio
