// The Windows notes that ship beside the program: UTF-8 with a byte-order
// mark, so that Notepad of every Windows version shows their accents, in lines
// that fit its window.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "test_files.h"

namespace {

const std::string& notes() {
    static const std::string text = testing_support::read_file(QLX_LEIA_ME_FILE);
    return text;
}

// The length of the UTF-8 sequence that begins with `lead`; 0 for a byte that
// begins none.
int sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

TEST(LeiaMe, IsUtf8WithAByteOrderMarkInLinesOfAtMost79Characters) {
    const std::string& text = notes();
    ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    std::istringstream lines(text.substr(3));
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        int characters = 0;
        for (size_t i = 0; i < line.size(); ++characters) {
            const int n = sequence_length(static_cast<unsigned char>(line[i]));
            ASSERT_GT(n, 0) << "line " << number;
            ASSERT_LE(i + static_cast<size_t>(n), line.size()) << "line " << number;
            for (int k = 1; k < n; ++k)
                ASSERT_EQ(static_cast<unsigned char>(line[i + k]) & 0xC0, 0x80)
                    << "line " << number;
            i += static_cast<size_t>(n);
        }
        EXPECT_LE(characters, 79) << "line " << number << ": " << line;
        EXPECT_EQ(line.find('\r'), std::string::npos) << "the build writes the CR LF ends";
    }
    // Portuguese with its accents, then English.
    const size_t portuguese = text.find("cálculo de materiais");
    const size_t english = text.find("concrete-mix calculator");
    EXPECT_NE(portuguese, std::string::npos);
    EXPECT_LT(portuguese, english);
}

}  // namespace
