// The number text of float bit patterns against the C library's "%.<d>g" of
// the value widened to double, on every core.
//   number_text_exhaustive [--stride N] [--other-digits-stride M]
// checks 7 digits on every Nth pattern (1: all 2^32 of them) and the other
// digit counts, 1 to 17, on every Mth (0: none); powers of ten, their
// neighbours and the values around the 7-digit rounding steps always.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "number_text.h"

namespace {

struct Check {
    uint64_t stride = 1;
    uint64_t other_digits_stride = 0;
};

class Mismatches {
  public:
    void report(float value, int digits, bool sign_place, std::string_view made,
                std::string_view wanted) {
        const uint64_t seen = count_.fetch_add(1);
        if (seen >= shown) return;
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        const std::lock_guard<std::mutex> lock(print_);
        std::printf(
            "mismatch: bits 0x%08x, %d digits, sign place %d: made \"%.*s\", wanted \"%.*s\"\n",
            bits, digits, sign_place ? 1 : 0, static_cast<int>(made.size()), made.data(),
            static_cast<int>(wanted.size()), wanted.data());
    }
    uint64_t count() const { return count_.load(); }

  private:
    static constexpr uint64_t shown = 20;
    std::atomic<uint64_t> count_{0};
    std::mutex print_;
};

void check_value(float value, int digits, Mismatches& mismatches) {
    char wanted[64];
    const int length =
        std::snprintf(wanted, sizeof wanted, "%.*g", digits, static_cast<double>(value));
    const std::string_view plain(wanted, static_cast<std::size_t>(length));
    const textio::NumberText made = textio::make_number_text(value, digits, false);
    if (made.view() != plain) mismatches.report(value, digits, false, made.view(), plain);
    const std::string placed = (plain[0] == '-' ? "" : " ") + std::string(plain);
    const textio::NumberText made_placed = textio::make_number_text(value, digits, true);
    if (made_placed.view() != placed) {
        mismatches.report(value, digits, true, made_placed.view(), placed);
    }
}

float float_of(uint32_t bits) {
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Powers of ten and the values where 7 digits round up to the next power or
// across a last digit, each with three neighbours either side, both signs.
std::vector<float> edge_values() {
    std::vector<float> edges;
    const char* const forms[] = {"1e%d",         "9.9999995e%d", "9.9999985e%d", "1.0000005e%d",
                                 "1.0000015e%d", "5.0000005e%d", "1.2345675e%d", "9.999999e%d"};
    for (int exponent = -46; exponent <= 39; ++exponent) {
        for (const char* form : forms) {
            char text[32];
            std::snprintf(text, sizeof text, form, exponent);
            float value = std::strtof(text, nullptr);
            if (!std::isfinite(value)) continue;
            for (int step = 0; step < 3; ++step)
                value = std::nextafter(value, 0.0f);
            for (int step = 0; step < 7; ++step) {
                edges.push_back(value);
                edges.push_back(-value);
                value = std::nextafter(value, INFINITY);
            }
        }
    }
    return edges;
}

uint64_t first_multiple(uint64_t from, uint64_t stride) {
    return (from + stride - 1) / stride * stride;
}

void run_patterns(const Check& check, Mismatches& mismatches) {
    constexpr uint64_t patterns = uint64_t{1} << 32;
    constexpr uint64_t block = uint64_t{1} << 20;
    std::atomic<uint64_t> next{0};
    auto work = [&] {
        for (uint64_t start = next.fetch_add(block); start < patterns;
             start = next.fetch_add(block)) {
            for (uint64_t bits = first_multiple(start, check.stride); bits < start + block;
                 bits += check.stride) {
                check_value(float_of(static_cast<uint32_t>(bits)), 7, mismatches);
            }
            if (check.other_digits_stride == 0) continue;
            for (uint64_t bits = first_multiple(start, check.other_digits_stride);
                 bits < start + block; bits += check.other_digits_stride) {
                for (int digits = 1; digits <= 17; ++digits) {
                    if (digits != 7)
                        check_value(float_of(static_cast<uint32_t>(bits)), digits, mismatches);
                }
            }
        }
    };
    const unsigned threads =
        std::thread::hardware_concurrency() > 0 ? std::thread::hardware_concurrency() : 1;
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < threads; ++i)
        workers.emplace_back(work);
    for (std::thread& worker : workers)
        worker.join();
}

bool read_count(const char* text, uint64_t& count) {
    char* end = nullptr;
    count = std::strtoull(text, &end, 10);
    return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    Check check;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        uint64_t count = 0;
        if (i + 1 < argc && read_count(argv[i + 1], count) &&
            ((option == "--stride" && count > 0) || option == "--other-digits-stride")) {
            (option == "--stride" ? check.stride : check.other_digits_stride) = count;
            ++i;
        } else {
            std::fprintf(stderr, "usage: %s [--stride N] [--other-digits-stride M]\n", argv[0]);
            return 2;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    Mismatches mismatches;
    for (const float value : edge_values()) {
        for (int digits = 1; digits <= 17; ++digits)
            check_value(value, digits, mismatches);
    }
    run_patterns(check, mismatches);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf(
        "7 digits on 1 in %llu patterns, the other digit counts on 1 in %llu: "
        "%llu mismatches in %.1f s\n",
        static_cast<unsigned long long>(check.stride),
        static_cast<unsigned long long>(check.other_digits_stride),
        static_cast<unsigned long long>(mismatches.count()), took.count());
    return mismatches.count() == 0 ? 0 : 1;
}
