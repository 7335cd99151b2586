// Micro-benchmarks of the hot paths: the number text, the item reader on both
// sources, and one report line written to the console on the in-memory
// console.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "console_memory.h"
#include "item_reader.h"
#include "number_text.h"
#include "text_output.h"
#include "text_services.h"

namespace {

// The eighteen values of the worked example's report.
constexpr std::array<float, 18> report_values{2,   28.7f, 1,        33.6f,     30.5f,  344,
                                              486, 364,   210,      860,       1215,   910,
                                              525, 17.2f, 45.2025f, 26.87905f, 52.92f, 17.19577f};

void BM_NumberText(benchmark::State& state) {
    std::size_t k = 0;
    for (auto _ : state) {
        textio::NumberText text = textio::make_number_text(report_values[k], 7, true);
        benchmark::DoNotOptimize(text);
        k = (k + 1) % report_values.size();
    }
}
BENCHMARK(BM_NumberText);

// Finite floats of every magnitude and sign, so that no branch settles on one
// kind of value.
void BM_NumberTextVaried(benchmark::State& state) {
    std::array<float, 4096> values{};
    uint32_t seed = 12345;
    for (float& value : values) {
        do {
            seed = seed * 1664525u + 1013904223u;
            const uint32_t bits = seed ^ (seed >> 15);
            std::memcpy(&value, &bits, sizeof value);
        } while (!std::isfinite(value));
    }
    std::size_t k = 0;
    for (auto _ : state) {
        textio::NumberText text = textio::make_number_text(values[k], 7, true);
        benchmark::DoNotOptimize(text);
        k = (k + 1) % values.size();
    }
}
BENCHMARK(BM_NumberTextVaried);

// One answer typed at the console: an item of the pending input line.
void BM_ReadItemLine(benchmark::State& state, std::string_view line, bool text_mode) {
    textio::InputContext in;
    in.source = textio::InputSource::line;
    in.line = line;
    std::array<char, textio::text_item_limit + 1> item{};
    const int limit = text_mode ? textio::text_item_limit : textio::number_item_limit;
    for (auto _ : state) {
        in.position = 0;
        const textio::ItemResult r = textio::read_item(in, item.data(), limit, text_mode);
        if (!text_mode) {
            benchmark::DoNotOptimize(textio::number_item_value(item.data(), r));
        }
        benchmark::DoNotOptimize(item);
    }
}
BENCHMARK_CAPTURE(BM_ReadItemLine, volume, "2.5", false);
BENCHMARK_CAPTURE(BM_ReadItemLine, mix_number, "2", false);
BENCHMARK_CAPTURE(BM_ReadItemLine, continue_answer, "C", true);

// Redirected standard input that repeats one answer line for ever.
class RepeatingStream final : public textio::ByteStream {
  public:
    explicit RepeatingStream(std::string_view line) : line_(line) {}
    int read_byte() override {
        const auto byte = static_cast<unsigned char>(line_[at_]);
        at_ = (at_ + 1) % line_.size();
        return byte;
    }

  private:
    std::string_view line_;
    std::size_t at_ = 0;
};

void BM_ReadItemStream(benchmark::State& state) {
    RepeatingStream bytes("2.5\n");
    textio::InputContext in;
    in.source = textio::InputSource::stream;
    in.standard_input.stream = &bytes;
    std::array<char, textio::number_item_limit + 1> item{};
    for (auto _ : state) {
        const textio::ItemResult r =
            textio::read_item(in, item.data(), textio::number_item_limit, false);
        benchmark::DoNotOptimize(textio::number_item_value(item.data(), r));
    }
}
BENCHMARK(BM_ReadItemStream);

// A result line (label, number text, line end) through the console writer on
// an 80 by 25 console. The cursor goes back to the top before the bottom row,
// so that the in-memory console's scrolling, which is no cost of the writer,
// stays out of the figure.
void BM_ConsoleReportLine(benchmark::State& state) {
    textio::MemoryConsole console;
    textio::StringByteStream no_input("");
    textio::PlatformFileSystem file_system;
    textio::ManualExitSteps exit_steps;
    textio::TextServices s(console, no_input, file_system, exit_steps);
    textio::clear_screen(s);
    constexpr std::string_view label =
        "  Numero de padiolas de areia seca para o volume dado: Npare=";
    for (auto _ : state) {
        textio::print_text(s, textio::console_channel, label, 0);
        textio::print_number(s, textio::console_channel, 26.87905f, textio::flag_line_end);
        if (console.cursor().y == 20)
            console.set_cursor_position(textio::MemoryConsole::output_handle, {0, 0});
    }
    benchmark::DoNotOptimize(console.cursor());
}
BENCHMARK(BM_ConsoleReportLine);

}  // namespace

BENCHMARK_MAIN();
