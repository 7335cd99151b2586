#include "cp850_glyphs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace textio {
namespace {

// Decodes text that must be exactly one well-formed UTF-8 character.
std::optional<char32_t> single_character(std::string_view s) {
    if (s.empty()) return std::nullopt;
    const auto b0 = static_cast<unsigned char>(s[0]);
    const size_t length = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
    if (length == 0 || s.size() != length) return std::nullopt;
    char32_t c = length == 1 ? b0 : b0 & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (b & 0x3F);
    }
    return c;
}

TEST(Cp850Glyphs, KnownGlyphs) {
    const std::pair<uint8_t, const char*> cases[] = {
        {0x00, " "}, {0x01, "☺"}, {0x02, "☻"}, {0x07, "•"},      {0x08, "◘"}, {0x0A, "◙"},
        {0x0D, "♪"}, {0x14, "¶"}, {0x1B, "←"}, {0x1F, "▼"},      {'A', "A"},  {'~', "~"},
        {0x7F, "⌂"}, {0x80, "Ç"}, {0x82, "é"}, {0x87, "ç"},      {0x9F, "ƒ"}, {0xA0, "á"},
        {0xB0, "░"}, {0xC4, "─"}, {0xC6, "ã"}, {0xC7, "Ã"},      {0xD5, "ı"}, {0xDB, "█"},
        {0xE1, "ß"}, {0xF2, "‗"}, {0xFE, "■"}, {0xFF, "\u00a0"},
    };
    for (const auto& [byte, glyph] : cases) {
        EXPECT_EQ(cp850_cell_text(byte, true), glyph) << "byte " << int{byte};
    }
}

// The upper half of the code page, from a table written apart from the code.
std::map<int, char32_t> cp850_upper_half() {
    std::ifstream in(QLX_EXPECTED_DIR "/cp850_high.txt");
    std::map<int, char32_t> table;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int byte = 0;
        unsigned code_point = 0;
        fields >> std::hex >> byte >> code_point;
        table[byte] = code_point;
    }
    return table;
}

TEST(Cp850Glyphs, UpperHalfMatchesTheCodePage) {
    const std::map<int, char32_t> table = cp850_upper_half();
    ASSERT_EQ(table.size(), 128u);
    for (const auto& [byte, code_point] : table) {
        EXPECT_EQ(static_cast<uint32_t>(cp850_code_point(static_cast<uint8_t>(byte))),
                  static_cast<uint32_t>(code_point))
            << "byte " << std::hex << byte;
        EXPECT_EQ(cp850_byte_for(code_point), byte) << "byte " << std::hex << byte;
    }
}

TEST(Cp850Glyphs, EveryByteIsOnePrintableCharacter) {
    for (int b = 0; b < 256; ++b) {
        const std::string_view text = cp850_cell_text(static_cast<uint8_t>(b), true);
        const std::optional<char32_t> c = single_character(text);
        ASSERT_TRUE(c.has_value()) << "byte " << b;
        EXPECT_EQ(*c, cp850_code_point(static_cast<uint8_t>(b)));
        // No control character, C0 or C1, ever reaches the terminal.
        EXPECT_FALSE(*c < 0x20 || (*c >= 0x7F && *c < 0xA0)) << "byte " << b;
    }
}

TEST(Cp850Glyphs, TerminalThatIsNotUtf8GetsAsciiOrQuestionMark) {
    for (int b = 0; b < 256; ++b) {
        const std::string_view text = cp850_cell_text(static_cast<uint8_t>(b), false);
        const std::string expected(1, b >= 32 && b <= 126 ? static_cast<char>(b) : '?');
        EXPECT_EQ(text, expected) << "byte " << b;
    }
}

TEST(Cp850Glyphs, TypedCharactersComeBackAsTheirBytes) {
    for (int b = 0x20; b < 0x100; ++b) {
        if (b == 0x7F) continue;
        EXPECT_EQ(cp850_byte_for(cp850_code_point(static_cast<uint8_t>(b))), b) << "byte " << b;
    }
}

TEST(Cp850Glyphs, TypedCharactersNeverGiveControlBytes) {
    // The glyphs of bytes 0 to 31 and 127 stand for control bytes; typing one
    // must not give that byte (¶ and § have bytes of their own above 127; byte
    // 0 shows as a blank).
    for (int b = 1; b < 0x20; ++b) {
        const std::optional<uint8_t> byte =
            cp850_byte_for(cp850_code_point(static_cast<uint8_t>(b)));
        if (byte) {
            EXPECT_GE(*byte, 0x80) << "byte " << b;
        }
    }
    EXPECT_FALSE(cp850_byte_for(U'⌂').has_value());
    EXPECT_EQ(cp850_byte_for(U'¶'), 0xF4);
    EXPECT_EQ(cp850_byte_for(U'§'), 0xF5);
    for (char32_t c : {U'\0', U'\t', U'\r', U'\x1b', U'\x7f', U'\x85', U'\x9b'}) {
        EXPECT_FALSE(cp850_byte_for(c).has_value()) << "code point " << static_cast<uint32_t>(c);
    }
}

TEST(Cp850Glyphs, CharactersOutsideTheCodePageHaveNoByte) {
    for (char32_t c : {U'€', U'Œ', U'ł', U'☃', U'\U0001F600', U'\uFFFD'}) {
        EXPECT_FALSE(cp850_byte_for(c).has_value()) << "code point " << static_cast<uint32_t>(c);
    }
}

}  // namespace
}  // namespace textio
