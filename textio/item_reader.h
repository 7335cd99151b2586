// Items: the pieces of an answer that the input operations take one at a time.
//
// An item is read from the pending input line (typed at the console) or from
// the redirected standard input stream, by the same rules: leading blanks and
// tabs skipped, ended by a comma or a line end outside quotes (a number item
// also by a blank or tab), at most `limit` bytes. Whatever ends an item is
// consumed or put back so that the next item starts at the right byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "byte_stream.h"
#include "text_status.h"

namespace textio {

inline constexpr int number_item_limit = 67;
inline constexpr int text_item_limit = 4096;

// Standard input as the input operations see it: the stream and its put-back
// area, which outlives every prompt.
struct StreamInput {
    ByteStream* stream = nullptr;
    std::array<uint8_t, 4> put_back{};
    int put_back_count = 0;
};

enum class InputSource { line, stream };

struct InputContext {
    InputSource source = InputSource::line;
    std::string line;      // the pending input line
    int32_t position = 0;  // next byte of the line to read
    StreamInput standard_input;
};

int next_input_char(InputContext& in);
TextStatus put_back_input_char(InputContext& in, uint8_t byte);
// Whether the stream source still holds a byte; the byte stays to be read.
bool stream_has_input(InputContext& in);

struct ItemResult {
    int length = 0;
    bool real_mark = false;  // convert as a real number
};

// Reads one item into `buffer` (limit + 1 bytes: the item, then a zero byte).
ItemResult read_item(InputContext& in, char* buffer, int limit, bool text_mode);
// Reads one text item, the same bytes, into `text` (no zero byte after them):
// a short answer takes no buffer of the limit's size.
ItemResult read_text_item(InputContext& in, std::string& text, int limit);

// Conversions of a number item; integer arithmetic wraps at its width.
int32_t item_to_int32(const char* item, int length);
int64_t item_to_int64(const char* item, int length);
// Plain decimal only: blanks, sign, digits, fraction, exponent. No digits give 0.
double item_to_real(const char* item, int length);

// The value of a number item, as the number question stores it: converted up
// to its first zero byte, by the conversion that its whole length chooses.
float number_item_value(const char* item, const ItemResult& result);
// The contents of a text item: its bytes up to its first zero byte.
std::string_view item_text(const char* item, const ItemResult& result);

}  // namespace textio
