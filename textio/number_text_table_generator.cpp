// Writes number_text_table.h: the constants of the 7-digit number text,
// computed exactly with big integers.
//   number_text_table_generator FILE          writes the table to FILE
//   number_text_table_generator --check FILE  fails unless FILE holds it
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "exact_arithmetic.h"

namespace {

using textio::BigNumber;

constexpr int lowest_binary_exponent = -149;  // the least subnormal float
constexpr int highest_binary_exponent = 127;
constexpr int highest_power_of_five = 51;  // 6 minus the least decimal exponent, -45
constexpr int highest_power_of_ten = 32;   // the greatest decimal exponent, 38, minus 6

// value * 2^twos * 10^tens as a fraction with both sides whole.
struct Scaled {
    uint64_t value;
    int twos;
    int tens;
};

// Compares a with b exactly: each side's negative exponents move to the other.
int compare_scaled(Scaled a, Scaled b) {
    BigNumber left(a.value), right(b.value);
    left.multiply_by_power(2, a.twos > 0 ? a.twos : 0);
    left.multiply_by_power(10, a.tens > 0 ? a.tens : 0);
    left.multiply_by_power(2, b.twos < 0 ? -b.twos : 0);
    left.multiply_by_power(10, b.tens < 0 ? -b.tens : 0);
    right.multiply_by_power(2, b.twos > 0 ? b.twos : 0);
    right.multiply_by_power(10, b.tens > 0 ? b.tens : 0);
    right.multiply_by_power(2, a.twos < 0 ? -a.twos : 0);
    right.multiply_by_power(10, a.tens < 0 ? -a.tens : 0);
    return compare(left, right);
}

// The greatest E with 10^E <= 2^b.
int decimal_exponent_of_power_of_two(int b) {
    int e = -46;
    while (compare_scaled({1, 0, e + 1}, {1, b, 0}) <= 0)
        ++e;
    return e;
}

// The least 24-bit mantissa t with t * 2^(b-23) >= 10^next; 2^24 when none.
uint32_t threshold(int b, int next) {
    uint32_t low = 1u << 23, high = 1u << 24;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (compare_scaled({middle, b - 23, 0}, {1, 0, next}) >= 0) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

// The greatest R below 2^64 with R * 10^tens <= 2^shift.
uint64_t reciprocal(int tens, int shift) {
    uint64_t low = 0, high = UINT64_MAX;
    while (low < high) {
        const uint64_t middle = low + (high - low) / 2 + 1;
        if (compare_scaled({middle, 0, tens}, {1, shift, 0}) <= 0) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return low;
}

// Rows of an array with their comments lined up, as the formatter lines them.
struct Row {
    std::string code;
    std::string comment;
};

void write_rows(std::ostringstream& out, const std::vector<Row>& rows) {
    std::size_t width = 0;
    for (const Row& row : rows)
        width = std::max(width, row.code.size());
    for (const Row& row : rows) {
        out << "    " << row.code << std::string(width - row.code.size() + 2, ' ') << "// "
            << row.comment << "\n";
    }
}

std::string wide_text(const BigNumber& n) {
    char text[64];
    std::snprintf(text, sizeof text, "{0x%016" PRIx64 "u, 0x%016" PRIx64 "u}", n.word(1),
                  n.word(0));
    return text;
}

std::string make_table() {
    std::ostringstream out;
    out << "// Made by number_text_table_generator.cpp, which is what to change.\n"
           "#pragma once\n\n"
           "#include <array>\n#include <cstdint>\n\n#include \"exact_arithmetic.h\"\n\n"
           "namespace textio::number_text_table {\n\n"
           "// For each binary exponent b, the value lying in [2^b, 2^(b+1)): the decimal\n"
           "// exponent of 2^b, and the least mantissa, normalised to 24 bits, whose value\n"
           "// reaches the next power of ten (2^24 when none does).\n"
           "struct ExponentStep {\n    int decimal;\n    uint32_t threshold;\n};\n\n"
           "inline constexpr int lowest_binary_exponent = "
        << lowest_binary_exponent << ";\n\n";
    const int steps = highest_binary_exponent - lowest_binary_exponent + 1;
    out << "inline constexpr std::array<ExponentStep, " << steps << "> exponent_steps{{\n";
    std::vector<Row> rows;
    for (int b = lowest_binary_exponent; b <= highest_binary_exponent; ++b) {
        const int decimal = decimal_exponent_of_power_of_two(b);
        // Appended piece by piece: GCC 12 warns falsely on "text" + a temporary.
        std::string cell = "{";
        cell += std::to_string(decimal);
        cell += ", ";
        cell += std::to_string(threshold(b, decimal + 1));
        cell += "},";
        std::string note = "2^";
        note += std::to_string(b);
        rows.push_back({cell, note});
    }
    write_rows(out, rows);
    out << "}};\n\n";

    out << "inline constexpr std::array<Wide, " << highest_power_of_five + 1
        << "> powers_of_five{{\n";
    rows.clear();
    for (int k = 0; k <= highest_power_of_five; ++k) {
        BigNumber power(1);
        power.multiply_by_power(5, k);
        rows.push_back({wide_text(power) + ",", "5^" + std::to_string(k)});
    }
    write_rows(out, rows);
    out << "}};\n\n";

    out << "inline constexpr std::array<Wide, " << highest_power_of_ten + 1
        << "> powers_of_ten{{\n";
    rows.clear();
    for (int k = 0; k <= highest_power_of_ten; ++k) {
        BigNumber power(1);
        power.multiply_by_power(10, k);
        rows.push_back({wide_text(power) + ",", "10^" + std::to_string(k)});
    }
    write_rows(out, rows);
    out << "}};\n\n";

    out << "// floor(2^shift / 10^K), the shift making it at least 2^63.\n"
           "struct Reciprocal {\n    uint64_t value;\n    int shift;\n};\n\n"
           "inline constexpr std::array<Reciprocal, "
        << highest_power_of_ten + 1 << "> reciprocals_of_ten{{\n";
    rows.clear();
    for (int k = 0; k <= highest_power_of_ten; ++k) {
        int shift = 63;
        while (reciprocal(k, shift) < (uint64_t{1} << 63))
            ++shift;
        char code[64];
        std::snprintf(code, sizeof code, "{0x%016" PRIx64 "u, %d},", reciprocal(k, shift), shift);
        rows.push_back({code, "10^" + std::to_string(k)});
    }
    write_rows(out, rows);
    out << "}};\n\n}  // namespace textio::number_text_table\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::string_view(argv[1]) == "--check";
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: %s [--check] FILE\n", argv[0]);
        return 2;
    }
    const std::string table = make_table();
    const char* path = argv[argc - 1];
    if (check) {
        std::ifstream in(path, std::ios::binary);
        const std::string held((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        if (held == table) return 0;
        std::fprintf(stderr, "%s is not the generated table: run the generator on it\n", path);
        return 1;
    }
    std::ofstream out(path, std::ios::binary);
    out << table;
    return out.good() ? 0 : 1;
}
