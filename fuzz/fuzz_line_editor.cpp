// The line editor on the in-memory console: arbitrary screen sizes, prompt
// lengths and key sequences, typed one key at a time as the editor waits.
//
// Checked: the returned line equals what a plain model of the editing keys
// gives for the same keys (insert at the index, Backspace, Delete, Esc,
// Home, End, Left, Right, Up, Down, Tab to the next multiple of 8, every other
// code ignored); Delete at the end beeps and nothing else does; the cursor
// and the window stay inside the screen buffer after every key.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console_memory.h"
#include "fuzz_input.h"
#include "fuzz_support.h"
#include "prompted_input.h"
#include "text_services.h"

namespace {

using textio::Coord;
using textio::SmallRect;

constexpr fuzzing::Failure fail{"fuzz_line_editor", "key"};

using Input = fuzzing::FuzzInput;

enum class Edit { none, backspace, tab, clear, home, end, left, right, up, down, erase, insert };

// A key the editor acts on, or one it must ignore.
struct NamedKey {
    const char* name;
    Edit edit;
    uint8_t byte = 0;  // for Edit::insert
};

constexpr NamedKey named_keys[] = {
    {"Backspace", Edit::backspace},
    {"Ctrl+H", Edit::backspace},
    {"Tab", Edit::tab},
    {"Ctrl+I", Edit::tab},
    {"Esc", Edit::clear},
    {"Ctrl+[", Edit::clear},
    {"Home", Edit::home},
    {"Keypad7", Edit::home},
    {"Shift+Home", Edit::home},
    {"End", Edit::end},
    {"Keypad1", Edit::end},
    {"Left", Edit::left},
    {"Keypad4", Edit::left},
    {"Shift+Left", Edit::left},
    {"Right", Edit::right},
    {"Keypad6", Edit::right},
    {"Up", Edit::up},
    {"Keypad8", Edit::up},
    {"Down", Edit::down},
    {"Keypad2", Edit::down},
    {"Delete", Edit::erase},
    {"KeypadPeriod", Edit::erase},
    {"Insert", Edit::none},
    {"PageUp", Edit::none},
    {"PageDown", Edit::none},
    {"F1", Edit::none},
    {"F12", Edit::none},
    {"Alt+a", Edit::none},
    {"Ctrl+Left", Edit::none},
    {"Ctrl+Home", Edit::none},
    {"Shift+Tab", Edit::none},
    {"Keypad5", Edit::none},
    {"Ctrl+a", Edit::none},
    {"Shift", Edit::none},
    {"Alt", Edit::none},
    {"Ctrl+Backspace", Edit::insert, 127},
};
constexpr unsigned named_key_count = sizeof named_keys / sizeof named_keys[0];

// One key as typed, and what the editor is to make of it.
struct Key {
    std::vector<textio::InputRecord> records;
    Edit edit = Edit::none;
    uint8_t byte = 0;  // for Edit::insert
};

// A byte as its code: the editing codes act, 32 to 255 insert, the rest
// (and the line ends, which are never typed here) do nothing.
Key key_for_code(unsigned code) {
    Key k;
    switch (code) {
        case 8:
            k.edit = Edit::backspace;
            break;
        case 9:
            k.edit = Edit::tab;
            break;
        case 27:
            k.edit = Edit::clear;
            break;
        default:
            if (code >= 32 && code <= 255) {
                k.edit = Edit::insert;
                k.byte = static_cast<uint8_t>(code);
            }
    }
    return k;
}

Key next_key(Input& in) {
    const unsigned kind = in.byte();
    if (kind < 96) {
        const NamedKey& named = named_keys[kind % named_key_count];
        Key k;
        k.records = textio::key_records(named.name);
        k.edit = named.edit;
        k.byte = named.byte;
        return k;
    }
    if (kind < 112) {
        // Alt and keypad digits: the code is the number modulo 256.
        unsigned value = in.below(1000);
        if (value % 256 == 10 || value % 256 == 13) ++value;
        Key k = value == 0 ? Key{} : key_for_code(value % 256);
        k.records = textio::alt_numpad_records(std::to_string(value));
        return k;
    }
    // A typed byte; Ctrl+C and the line ends are left out.
    unsigned byte = in.byte();
    if (byte == 0 || byte == 3 || byte == 10 || byte == 13) byte = 'x';
    Key k = key_for_code(byte);
    k.records = textio::text_records(std::string(1, static_cast<char>(byte)));
    return k;
}

// The line the editing keys make, knowing nothing of the screen.
struct Model {
    std::string text;
    std::size_t i = 0;
    std::size_t width = 80;
    int beeps = 0;

    void apply(const Key& k) {
        const std::size_t n = text.size();
        switch (k.edit) {
            case Edit::none:
                break;
            case Edit::backspace:
                if (i > 0) text.erase(--i, 1);
                break;
            case Edit::tab:
                text.insert(i, 8 - i % 8, ' ');
                i += 8 - i % 8;
                break;
            case Edit::clear:
                text.clear();
                i = 0;
                break;
            case Edit::home:
                i = 0;
                break;
            case Edit::end:
                i = n;
                break;
            case Edit::left:
                if (i > 0) --i;
                break;
            case Edit::right:
                if (i < n) ++i;
                break;
            case Edit::up:
                if (i >= width) i -= width;
                break;
            case Edit::down:
                if (i + width <= n) i += width;
                break;
            case Edit::erase:
                if (i == n) {
                    ++beeps;
                } else {
                    text.erase(i, 1);
                }
                break;
            case Edit::insert:
                text.insert(i, 1, static_cast<char>(k.byte));
                ++i;
                break;
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size > 4096) return -1;
    Input in(data, size);
    const auto width = static_cast<int16_t>(1 + in.below(100));
    const auto height = static_cast<int16_t>(1 + in.below(60));
    const auto rows = static_cast<int16_t>(1 + in.below(static_cast<unsigned>(height)));
    const auto top = static_cast<int16_t>(in.below(static_cast<unsigned>(height - rows + 1)));
    const SmallRect window{0, top, static_cast<int16_t>(width - 1),
                           static_cast<int16_t>(top + rows - 1)};
    const unsigned flags = in.byte();
    const std::string prompt(in.below(6000), 'p');

    textio::MemoryConsole console({width, height}, window);
    console.set_output_is_console((flags & 1) == 0);
    fuzzing::ServicesOn services(console);
    textio::TextServices& s = services.s;
    textio::set_up_console(s);

    Model model;
    if (console_present(s.writer)) model.width = static_cast<std::size_t>(width);
    std::vector<Key> keys;
    // The ring of the key source holds 511 codes; one key at a time stays far
    // below, and a few hundred keys already make long wrapped lines.
    while (!in.done() && keys.size() < 300)
        keys.push_back(next_key(in));
    for (const Key& k : keys)
        model.apply(k);

    // Each time the editor waits, the next key is typed, and the screen is
    // checked after the one before.
    std::size_t typed = 0;
    bool entered = false;
    console.set_idle_hook([&] {
        fuzzing::check_console_state(console, fail, typed);
        if (typed < keys.size()) {
            for (const textio::InputRecord& r : keys[typed].records)
                console.push_input(r);
            ++typed;
        } else if (!entered) {
            console.press_key("Enter");
            entered = true;
        } else {
            fail("the editor still waits after Enter", typed);
        }
    });
    textio::prompt_line(s, prompt, (flags & 2) != 0 ? -1 : 0, -1);
    fuzzing::check_console_state(console, fail, typed);

    if (!entered) fail("the line ended before Enter", typed);
    if (s.input.line != model.text) {
        for (const std::string* line : {&s.input.line, &model.text}) {
            std::fprintf(stderr, line == &model.text ? "model: " : "editor:");
            for (const char c : *line)
                std::fprintf(stderr, " %02x", static_cast<unsigned>(static_cast<uint8_t>(c)));
            std::fprintf(stderr, "\n");
        }
        fail("the returned line differs from the model's", typed);
    }
    if (static_cast<int>(console.beeps().size()) != model.beeps)
        fail("beeps differ from the Delete keys at the end", typed);
    return 0;
}
