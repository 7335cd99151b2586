#include "captured_output.h"

namespace textio {

namespace {

constexpr ConsoleHandle input_handle = 1;
constexpr ConsoleHandle output_handle = 2;

}  // namespace

ConsoleHandle CapturedOutput::get_std_handle(StdHandleId which) {
    return which == StdHandleId::input ? input_handle : output_handle;
}

bool CapturedOutput::fill_attribute(ConsoleHandle, uint16_t, uint32_t, Coord, uint32_t& written) {
    written = 0;
    return false;
}

bool CapturedOutput::fill_character(ConsoleHandle, uint8_t, uint32_t, Coord, uint32_t& written) {
    written = 0;
    return false;
}

bool CapturedOutput::peek_input(ConsoleHandle, InputRecord*, uint32_t, uint32_t& count) {
    count = 0;
    return false;
}

// There is no keyboard: a read fails at once instead of waiting.
bool CapturedOutput::read_input(ConsoleHandle, InputRecord*, uint32_t, uint32_t& count) {
    count = 0;
    return false;
}

bool CapturedOutput::write_file(ConsoleHandle h, const void* bytes, uint32_t count,
                                uint32_t& written) {
    written = 0;
    if (h != output_handle) return false;
    text_.append(static_cast<const char*>(bytes), count);
    written = count;
    return true;
}

PlainWrite CapturedOutput::plain_write(ConsoleHandle h) {
    if (h != output_handle) return {};
    // Every write is taken whole: there is never a rest to go on with.
    return {[](void* context, const char* bytes, std::size_t count) -> std::ptrdiff_t {
                static_cast<CapturedOutput*>(context)->text_.append(bytes, count);
                return static_cast<std::ptrdiff_t>(count);
            },
            [](void*, const char*, std::size_t, std::ptrdiff_t) { return false; }, this};
}

}  // namespace textio
