#include "item_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace textio {
namespace {

// Reads the first item of `line` from the typed-line source and from a stream.
struct Reader {
    explicit Reader(std::string bytes, bool from_stream) : stream(bytes) {
        in.standard_input.stream = &stream;
        if (from_stream) {
            in.source = InputSource::stream;
        } else {
            in.source = InputSource::line;
            in.line = std::move(bytes);
        }
    }
    float number() {
        char item[number_item_limit + 1];
        ItemResult r = read_item(in, item, number_item_limit, false);
        return number_item_value(item, r);
    }
    std::string text() {
        std::string item(text_item_limit + 1, '\0');
        ItemResult r = read_item(in, item.data(), text_item_limit, true);
        return std::string(item_text(item.data(), r));
    }
    // The same item read into a text, as input_text reads it: the same bytes
    // and length as through the buffer.
    std::string text_read_into_a_text() {
        std::string text = "earlier contents";
        const ItemResult r = read_text_item(in, text, text_item_limit);
        EXPECT_EQ(static_cast<int>(text.size()), r.length);
        return std::string(item_text(text.data(), r));
    }
    StringByteStream stream;
    InputContext in;
};

struct NumberCase {
    std::string line;
    float value;
};

const float inf = std::numeric_limits<float>::infinity();

const NumberCase number_cases[] = {
    {"2", 2},
    {" 2 ", 2},
    {"2.5", 2.5f},
    {"2,5", 2},
    {"2 5", 2},
    {"\t2.0", 2},
    {"\"2,5\"", 2},
    {"\"2.5\"", 2.5f},
    {"\"2\"5", 25},
    {"1e2", 100},
    {"1E2", 100},
    {"1d2", 100},
    {"1D2", 100},
    {"1D-1", 0.1f},
    {"-3", -3},
    {"+4", 4},
    {".5", 0.5f},
    {"5.", 5},
    {"12abc", 12},
    {"abc", 0},
    {"", 0},
    {",5", 0},
    {"&", 0},
    {"&X1", 0},
    {"&H10", 16},
    {"&h1F", 31},
    {"&HE", 14},
    {"&O17", 15},
    {"&17", 15},
    {"&B101", 5},
    {"&B102", 2},
    {"&HFFFFFFF", 268435455.0f},
    {"&HFFFFFFFF", 4294967296.0f},
    {"&HFFFFFFFFFFFFFFFF", -1},
    {"123456789", 123456792.0f},
    {"1234567890", 1234567936.0f},
    {"-123456789012345678", -123456789012345678.0f},
    {"1234567890123456789012", 1234567890123456789012.0f},
    {"1.99999999", 2},
    {"1e40", inf},
    {"-1e40", -inf},
    {"1e400", inf},
    {"1e-400", 0},
    {"0.000e999", 0},
    {"1e", 1},
    {"1e+", 1},
    {"- 3", 0},
    {"inf", 0},
    {"infinity", 0},
    {"nan", 0},
    {"0x1p3", 0},
    {"1.5e3x", 1500},
    {"&H1.5", 1},
    {std::string("12\0"
                 "5",
                 4),
     12},
    {std::string("7\0"
                 "1234567890123456789",
                 21),
     7},
};

TEST(ItemReader, NumberItemsGiveTheSameValueFromEitherSource) {
    for (bool from_stream : {false, true}) {
        for (const NumberCase& c : number_cases) {
            Reader r(c.line, from_stream);
            EXPECT_EQ(r.number(), c.value) << "'" << c.line << "' stream=" << from_stream;
        }
    }
}

TEST(ItemReader, HexadecimalFloatsAreNoNumbersEvenWithTheRealMark) {
    // "0x1.8p1" has a point, so it is converted as a real: only the 0 counts.
    Reader r("0x1.8p1", false);
    EXPECT_EQ(r.number(), 0.0f);
}

struct TextCase {
    std::string line;
    std::string text;
};

TEST(ItemReader, TextItemsKeepTrailingBlanksAndQuotedCommas) {
    const TextCase cases[] = {
        {"  Sim  ", "Sim  "},
        {" A", "A"},
        {"A ", "A "},
        {"\"A, B\" x", "A, B"},
        {"A,B", "A"},
        {"A\"B", "A\"B"},
        {"", ""},
        {"C,x", "C"},
        {"S\r\n", "S"},
        {"a\tb", "a\tb"},
        {"\"ab", "ab"},
        {"1D2", "1D2"},
        {"\xff", "\xff"},
        // A zero byte ends the contents; the item itself goes on to its end.
        {std::string("C\0x", 3), "C"},
        {std::string("A\0", 2), "A"},
        {std::string("\0A", 2), ""},
    };
    for (bool from_stream : {false, true}) {
        for (const TextCase& c : cases) {
            Reader r(c.line, from_stream);
            EXPECT_EQ(r.text(), c.text) << "'" << c.line << "' stream=" << from_stream;
            Reader into_text(c.line, from_stream);
            EXPECT_EQ(into_text.text_read_into_a_text(), c.text)
                << "'" << c.line << "' stream=" << from_stream;
        }
    }
}

TEST(ItemReader, ItemsStopAtTheirLimits) {
    Reader numbers(std::string(70, '1'), false);
    char item[number_item_limit + 1];
    EXPECT_EQ(read_item(numbers.in, item, number_item_limit, false).length, 67);
    EXPECT_EQ(std::string(item), std::string(67, '1'));

    Reader texts(std::string(5000, 'x'), false);
    EXPECT_EQ(texts.text(), std::string(4096, 'x'));
    Reader into_text(std::string(5000, 'x'), true);
    EXPECT_EQ(into_text.text_read_into_a_text(), std::string(4096, 'x'));
    EXPECT_EQ(into_text.text(), std::string(904, 'x'));
}

TEST(ItemReader, StreamKeepsItsPlaceAcrossItems) {
    // What one item leaves is where the next one starts.
    Reader r("2,5\r\nC\r\n 7 8\n\"q\"r\n" + std::string(69, '9') + "\n", true);
    EXPECT_EQ(r.number(), 2);
    EXPECT_EQ(r.text(), "5");
    EXPECT_EQ(r.text(), "C");
    EXPECT_EQ(r.number(), 7);
    EXPECT_EQ(r.number(), 8);
    EXPECT_EQ(r.text(), "q");  // the byte after the closing quote is put back
    EXPECT_EQ(r.text(), "r");
    EXPECT_EQ(r.number(), inf);  // 67 nines
    EXPECT_EQ(r.number(), 99);   // the last two, read by the next question
    EXPECT_EQ(r.text(), "");
    EXPECT_FALSE(stream_has_input(r.in));
}

TEST(ItemReader, LoneCarriageReturnEndsTheItemAndKeepsTheNextByte) {
    Reader r("A\rB", true);
    EXPECT_EQ(r.text(), "A");
    EXPECT_EQ(r.text(), "B");
}

TEST(ItemReader, PutBackAreaHoldsFourBytesLastInFirstOut) {
    Reader r("", true);
    for (uint8_t b : {'1', '2', '3', '4'})
        EXPECT_EQ(put_back_input_char(r.in, b), status_ok);
    EXPECT_EQ(put_back_input_char(r.in, '5'), status_io_failed);
    EXPECT_EQ(next_input_char(r.in), '4');
    EXPECT_EQ(next_input_char(r.in), '3');
    EXPECT_TRUE(stream_has_input(r.in));
    EXPECT_EQ(r.number(), 21);
}

TEST(ItemReader, LinePutBackNeverGoesBeforeTheStart) {
    Reader r("ab", false);
    EXPECT_EQ(put_back_input_char(r.in, 'z'), status_ok);
    EXPECT_EQ(r.in.position, 0);
    EXPECT_EQ(next_input_char(r.in), 'a');
}

TEST(ItemConversions, IntegersWrapAtTheirWidth) {
    EXPECT_EQ(item_to_int32("&HFFFFFFFF", 10), -1);
    EXPECT_EQ(item_to_int64("&HFFFFFFFF", 10), 4294967295LL);
    EXPECT_EQ(item_to_int32("  42", 4), 42);
    EXPECT_EQ(item_to_int32("-3", 2), -3);
    EXPECT_EQ(item_to_int32("\t+7", 3), 7);
    EXPECT_EQ(item_to_int64(" &B11", 5), 3);
    EXPECT_EQ(item_to_int32("", 0), 0);
}

TEST(ItemConversions, RealsArePlainDecimal) {
    EXPECT_EQ(item_to_real(" -2.5e1", 7), -25.0);
    EXPECT_EQ(item_to_real("2,5", 3), 2.0);
    EXPECT_EQ(item_to_real(".", 1), 0.0);
    EXPECT_EQ(item_to_real("-.e5", 4), 0.0);
    EXPECT_TRUE(std::isinf(item_to_real("9e999999999999999", 17)));
    EXPECT_EQ(item_to_real("0.0000001e-330", 14), 0.0);
    EXPECT_EQ(item_to_real("0.1", 3), 0.1);
}

}  // namespace
}  // namespace textio
