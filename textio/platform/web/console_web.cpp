// The console operations in a web page: the terminal widget (xterm.js) is the
// screen and the keyboard.
//
// The widget is a VT terminal, so this is the VT console (vt_console.h) with
// the widget as its link: the same renderer and key decoder as on POSIX.
// The page's script (web/qlx102_page.js) holds the widget as
// Module.qlxTerminal; the few calls below are the whole of what passes between
// the two. Waiting for keys hands control back to the browser through
// Asyncify, so the page never blocks. Nothing else writes to the widget, so
// the console's cursor is always known.

#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "vt_console.h"

// clang-format off
EM_JS(void, qlx_web_write, (const char* bytes, int count), {
    Module.qlxTerminal.write(HEAPU8.slice(bytes, bytes + count));
});
EM_JS(int, qlx_web_columns, (), { return Module.qlxTerminal.columns(); });
EM_JS(int, qlx_web_rows, (), { return Module.qlxTerminal.rows(); });
// The bytes of the oldest key input event, up to `capacity`; `whole` is set
// when they end that event (an int: the script writes it as a 32-bit word).
EM_JS(int, qlx_web_take_input, (unsigned char* buffer, int capacity, int* whole), {
    const taken = Module.qlxTerminal.takeInput(capacity);
    HEAPU8.set(taken.bytes, buffer);
    HEAP32[whole >> 2] = taken.whole ? 1 : 0;
    return taken.bytes.length;
});
// Hands control back to the browser for `ms` milliseconds (-1: until a key),
// or until a key comes.
EM_JS(void, qlx_web_wait, (int ms), {
    Asyncify.handleSleep(function(wakeUp) { Module.qlxTerminal.wait(ms, wakeUp); });
});
EM_JS(void, qlx_web_beep, (), { Module.qlxTerminal.beep(); });
EM_JS(int, qlx_web_open_page, (const char* address), {
    return Module.qlxTerminal.openPage(UTF8ToString(address));
});
// clang-format on

namespace textio {
namespace {

constexpr int max_columns = 500;
constexpr int max_rows = 300;
// The help page sits beside the calculator's own page.
constexpr const char* help_page = "ajuda.html";
// The site is the installation: the page's script lays out, in the module's
// file system, a stand-in for the help page where an installed program's
// would be, so the help answer finds it as it does everywhere.
constexpr const char* program_path = "/site/bin/qlx102";

class WebConsole final : public VtConsole {
  public:
    WebConsole() : VtConsole(max_columns, max_rows) {
        decoder_.set_utf8(true);
        screen_.set_utf8(true);
        screen_.set_paste_marks(true);
        // Nothing else writes to the widget: the console's cursor is known.
        cursor_known_ = true;
        input_tty_ = true;
        output_tty_ = true;
    }

    // The page's output is never redirected; this serves the interface alone.
    PlainWrite plain_write(ConsoleHandle h) override {
        if (h != output_handle) return {};
        return {[](void* console, const char* bytes, std::size_t count) -> std::ptrdiff_t {
                    uint32_t written = 0;
                    static_cast<WebConsole*>(console)->write_file(
                        output_handle, bytes, static_cast<uint32_t>(count), written);
                    return written;
                },
                [](void*, const char*, std::size_t, std::ptrdiff_t) { return false; }, this};
    }

    void beep(uint32_t, uint32_t) override {
        flush();
        qlx_web_beep();
    }

    std::string help_command(std::string_view) override { return help_page; }

    // Opens a page of this site in a new tab; any other address is refused.
    int run_command(std::string_view command) override {
        flush();
        return qlx_web_open_page(std::string(command).c_str());
    }

    ProgramFile program_file() override { return {program_path, PathStyle::posix}; }

    // The site's own page of the same name, in a new tab.
    int open_page(std::string_view path) override {
        flush();
        const std::string_view name = path.substr(path.find_last_of('/') + 1);
        return qlx_web_open_page(std::string(name).c_str());
    }

    // The module's file system, where the page's script laid the site out.
    bool is_regular_file(std::string_view path) override {
        const std::string name(path);
        struct stat status {};
        return !name.empty() && ::stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    }

  private:
    void attach() override {
        if (attached_) return;
        attached_ = true;
        apply_size();
        // The widget starts empty with its cursor at the top left.
        screen_.set_terminal_cursor({0, 0});
        current_ = this;
        std::atexit(finish_at_exit);
    }

    // The widget is fitted to the page, which may have changed its size: then
    // the screen is drawn again, as the POSIX backend does after a resize.
    void before_screen_query() override { apply_size(); }

    void apply_size() {
        const Coord size = fitted_size(std::max(qlx_web_columns(), 1), std::max(qlx_web_rows(), 1));
        if (!sized_) {
            sized_ = true;
            size_screen(size);
        } else if (screen_.held() || size.x != screen_.width() || size.y != screen_.height()) {
            redraw_at(size);
        }
    }

    // A paste stays in the page's queue while a few hundred events wait here,
    // as on POSIX it stays in the terminal: pieces of a few bytes, none past
    // the limit, so memory does not grow with the paste.
    void pump_input() override {
        unsigned char buffer[pending_read_bytes];
        int whole = 0;
        while (decoder_.records().size() < pending_records_limit) {
            const int n = qlx_web_take_input(buffer, static_cast<int>(sizeof buffer), &whole);
            if (n <= 0) break;
            decoder_.feed(buffer, static_cast<size_t>(n));
            // The widget sends a key's sequence in one event: a lone Esc at the
            // end of one is the Esc key, with no timeout to wait out.
            if (whole != 0 && decoder_.holding()) decoder_.input_idle();
        }
    }

    void wait_for_input(int timeout_ms) override { qlx_web_wait(timeout_ms); }

    void send(std::string_view bytes) override {
        if (!bytes.empty()) qlx_web_write(bytes.data(), static_cast<int>(bytes.size()));
    }

    std::size_t write_plain(const char* bytes, std::size_t count) override {
        qlx_web_write(bytes, static_cast<int>(count));
        return count;
    }

    // The process ends through exit: what is still collected goes out.
    static void finish_at_exit() {
        if (current_ == nullptr) return;
        current_->finish_screen();
        current_ = nullptr;
    }

    // The console that the exit-time flush serves: a callback of the C library
    // takes no argument.
    static inline WebConsole* current_ = nullptr;

    bool attached_ = false;
    bool sized_ = false;
};

}  // namespace

std::unique_ptr<ConsoleOps> make_platform_console() {
    return std::make_unique<WebConsole>();
}

}  // namespace textio
