// The screens that the in-memory console shows for a dialogue, for the browser
// test to hold the page's terminal against:
//   memory_screens WIDTH HEIGHT STEP...
// Each step is a key script (text, and key names in braces) typed at the next
// wait for a key. Runs in the working folder, so the memo lands there. Prints
// one JSON object: the screen at each wait, the last screen, and the exit
// status, or the wait that no step was left for (status -1).
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "console_session.h"
#include "dialogue.h"
#include "tmux_driver.h"

namespace {

using testing_support::ScriptPiece;

std::string json_text(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20 || b >= 0x7f) {
            static const char* hex = "0123456789abcdef";
            out += "\\u00";
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string json_screen(const textio::MemoryConsole& console) {
    std::string out = "{\"rows\":[";
    const std::vector<std::string> rows = console.visible_rows();
    for (std::size_t y = 0; y < rows.size(); ++y)
        out += (y == 0 ? "" : ",") + json_text(testing_support::trimmed(rows[y]));
    out += "],\"x\":" + std::to_string(console.cursor().x - console.window().left);
    out += ",\"y\":" + std::to_string(console.cursor().y - console.window().top) + "}";
    return out;
}

void type_on(textio::MemoryConsole& console, const std::string& script) {
    for (const ScriptPiece& piece : testing_support::parse_key_script(script)) {
        if (!piece.named) {
            console.type_text(piece.text);
        } else {
            console.press_key(piece.text == "Escape" ? "Esc" : piece.text);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: memory_screens WIDTH HEIGHT STEP...\n";
        return 2;
    }
    const auto w = static_cast<int16_t>(std::atoi(argv[1]));
    const auto h = static_cast<int16_t>(std::atoi(argv[2]));
    const std::vector<std::string> steps(argv + 3, argv + argc);
    testing_support::ConsoleSession c(
        {w, h}, {0, 0, static_cast<int16_t>(w - 1), static_cast<int16_t>(h - 1)});
    textio::MemoryConsole& k = c.console;
    std::vector<std::string> waits;
    k.set_idle_hook([&] {
        if (waits.size() == steps.size()) {
            k.set_idle_hook(nullptr);  // nothing left to type: the next wait ends the run
            return;
        }
        waits.push_back(json_screen(k));
        type_on(k, steps[waits.size() - 1]);
    });
    int status = -1;
    std::string failure;
    try {
        status = calc::run_session(c.s, 0, nullptr);
    } catch (const textio::InputExhausted& e) {
        failure = e.what();
    }
    k.set_idle_hook(nullptr);
    c.exit_steps.run_all();
    std::cout << "{\"waits\":[";
    for (std::size_t n = 0; n < waits.size(); ++n)
        std::cout << (n == 0 ? "" : ",") << waits[n];
    std::cout << "],\"last\":" << json_screen(k) << ",\"status\":" << status
              << ",\"failure\":" << json_text(failure) << "}\n";
    return 0;
}
