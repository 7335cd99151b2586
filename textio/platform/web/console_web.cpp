// The console operations in a web page: the terminal widget (xterm.js) is the
// screen and the keyboard.
//
// The widget is a VT terminal, so the screen goes through the same renderer
// as on POSIX (VtScreen) and the keys through the same decoder (VtKeyDecoder).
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

#include "console_ops.h"
#include "console_rules.h"
#include "help_page.h"
#include "us_keyboard.h"
#include "vt_key_decoder.h"
#include "vt_screen.h"

// clang-format off
EM_JS(void, qlx_web_write, (const char* bytes, int count), {
    Module.qlxTerminal.write(HEAPU8.slice(bytes, bytes + count));
});
EM_JS(int, qlx_web_columns, (), { return Module.qlxTerminal.columns(); });
EM_JS(int, qlx_web_rows, (), { return Module.qlxTerminal.rows(); });
// The bytes of the oldest key input event, up to `capacity`; `whole` is set
// when they end that event.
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

constexpr ConsoleHandle input_handle = 1;
constexpr ConsoleHandle output_handle = 2;
constexpr uint16_t plain_attr = VtScreen::plain_attr;
// A piece gives at most two events a byte.
constexpr size_t pending_read_bytes = 128;
constexpr size_t pending_records_limit = 256;
constexpr int max_columns = 500;
constexpr int max_rows = 300;
// The help page sits beside the calculator's own page.
constexpr const char* help_page = "ajuda.html";
// The site is the installation: the page's script lays out, in the module's
// file system, a stand-in for the help page where an installed program's
// would be, so the help answer finds it as it does everywhere.
constexpr const char* program_path = "/site/bin/qlx102";

class WebConsole final : public ConsoleOps {
  public:
    WebConsole() {
        decoder_.set_utf8(true);
        screen_.set_utf8(true);
    }
    WebConsole(const WebConsole&) = delete;
    WebConsole& operator=(const WebConsole&) = delete;

    ConsoleHandle get_std_handle(StdHandleId which) override {
        attach();
        return which == StdHandleId::input ? input_handle : output_handle;
    }

    bool get_console_mode(ConsoleHandle h, uint32_t& mode) override {
        if (h == input_handle) {
            mode = input_mode_;
            return true;
        }
        if (h == output_handle) {
            mode = 0x0003;  // processed output, wrap at the end of a row
            return true;
        }
        return false;
    }

    bool set_console_mode(ConsoleHandle h, uint32_t mode) override {
        if (h == input_handle) input_mode_ = mode;
        return h == input_handle || h == output_handle;
    }

    bool get_screen_buffer_info(ConsoleHandle h, ScreenBufferInfo& info) override {
        if (h != output_handle) return false;
        attach();
        apply_size();
        info.size = {static_cast<int16_t>(screen_.width()), static_cast<int16_t>(screen_.height())};
        info.cursor = cursor_;
        info.attr = plain_attr;
        info.window = whole_screen();
        info.max_window_size = info.size;
        return true;
    }

    bool write_output_row(ConsoleHandle h, const CharCell* cells, int16_t count,
                          Coord at) override {
        if (h != output_handle || !screen_.inside(at) || count < 0) return false;
        screen_.write_row(cells, count, at);
        return true;
    }

    bool scroll_buffer(ConsoleHandle h, SmallRect source, Coord dest, CharCell fill) override {
        // The widget's line feed keeps the column: it adds no carriage return.
        return h == output_handle && screen_.scroll(source, dest, fill, true);
    }

    bool fill_attribute(ConsoleHandle h, uint16_t attr, uint32_t count, Coord at,
                        uint32_t& written) override {
        written = 0;
        if (h != output_handle || !screen_.inside(at)) return false;
        written = screen_.fill_attribute(attr, count, at);
        return true;
    }

    bool fill_character(ConsoleHandle h, uint8_t ch, uint32_t count, Coord at,
                        uint32_t& written) override {
        written = 0;
        if (h != output_handle || !screen_.inside(at)) return false;
        written = screen_.fill_character(ch, count, at);
        return true;
    }

    bool set_cursor_position(ConsoleHandle h, Coord at) override {
        if (h != output_handle || !screen_.inside(at)) return false;
        cursor_ = at;
        return true;
    }

    bool set_window_info(ConsoleHandle h, SmallRect window) override {
        // The window is the whole widget and cannot move.
        return h == output_handle && window == whole_screen();
    }

    bool get_cursor_info(ConsoleHandle h, CursorInfo& info) override {
        if (h != output_handle) return false;
        info = {cursor_size_, want_visible_};
        return true;
    }

    bool set_cursor_info(ConsoleHandle h, const CursorInfo& info) override {
        if (h != output_handle || info.size < 1 || info.size > 100) return false;
        cursor_size_ = info.size;
        want_visible_ = info.visible;
        return true;
    }

    bool peek_input(ConsoleHandle h, InputRecord* records, uint32_t capacity,
                    uint32_t& count) override {
        count = 0;
        if (h != input_handle) return false;
        pump_input();
        const auto& queue = decoder_.records();
        while (count < capacity && count < queue.size()) {
            records[count] = queue[count];
            ++count;
        }
        return true;
    }

    bool read_input(ConsoleHandle h, InputRecord* records, uint32_t capacity,
                    uint32_t& count) override {
        count = 0;
        if (h != input_handle) return false;
        if (capacity == 0) return true;
        auto& queue = decoder_.records();
        for (;;) {
            pump_input();
            if (!queue.empty()) break;
            flush();
            qlx_web_wait(-1);
        }
        while (count < capacity && !queue.empty()) {
            records[count++] = queue.front();
            queue.pop_front();
        }
        return true;
    }

    uint32_t map_virtual_key(uint32_t code, uint32_t map_type) override {
        return us_map_virtual_key(code, map_type);
    }

    int16_t vk_key_scan(uint8_t ch) override { return us_vk_key_scan(ch); }

    // A page has no close event that could wait for an answer: the handlers are
    // kept, and never called.
    bool set_ctrl_handler(CtrlHandler handler, bool add) override {
        if (handler == nullptr) return false;
        if (add) {
            handlers_.add(handler);
            return true;
        }
        return handlers_.remove(handler);
    }

    bool write_file(ConsoleHandle h, const void* bytes, uint32_t count,
                    uint32_t& written) override {
        written = 0;
        if (h != output_handle) return false;
        flush();
        qlx_web_write(static_cast<const char*>(bytes), static_cast<int>(count));
        written = count;
        return true;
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

    void sleep(uint32_t ms) override {
        flush();
        qlx_web_wait(static_cast<int>(std::min<uint32_t>(ms, 1u << 30)));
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
    SmallRect whole_screen() const {
        return {0, 0, static_cast<int16_t>(screen_.width() - 1),
                static_cast<int16_t>(screen_.height() - 1)};
    }

    void attach() {
        if (attached_) return;
        attached_ = true;
        apply_size();
        // The widget starts empty with its cursor at the top left.
        screen_.set_terminal_cursor({0, 0});
        current_ = this;
        std::atexit(finish_at_exit);
    }

    // The widget is fitted to the page, which may have changed its size: then
    // the console's whole screen is drawn again, and the cursor stays on its
    // row, as the POSIX backend does after a terminal's resize.
    void apply_size() {
        const int cols = std::clamp(qlx_web_columns(), 1, max_columns);
        const int rows = std::clamp(qlx_web_rows(), 1, max_rows);
        if (!sized_) {
            sized_ = true;
            screen_.resize(cols, rows);
            return;
        }
        if (cols == screen_.width() && rows == screen_.height()) return;
        const int rows_up = std::max(0, cursor_.y - (rows - 1));
        screen_.resize_and_redraw(cols, rows, rows_up);
        cursor_.y = static_cast<int16_t>(cursor_.y - rows_up);
        cursor_.x = static_cast<int16_t>(std::min<int>(cursor_.x, cols - 1));
    }

    // A paste stays in the page's queue while a few hundred events wait here,
    // as on POSIX it stays in the terminal: pieces of a few bytes, none past
    // the limit, so memory does not grow with the paste.
    void pump_input() {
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

    void flush() {
        screen_.present(cursor_, want_visible_);
        write_out();
    }

    void write_out() {
        const std::string& bytes = screen_.bytes();
        if (!bytes.empty()) qlx_web_write(bytes.data(), static_cast<int>(bytes.size()));
        screen_.clear_bytes();
    }

    // The process ends through exit: what is still collected goes out.
    static void finish_at_exit() {
        if (current_ == nullptr) return;
        current_->screen_.finish(current_->cursor_);
        current_->write_out();
        current_ = nullptr;
    }

    // The console that the exit-time flush serves: a callback of the C library
    // takes no argument.
    static inline WebConsole* current_ = nullptr;

    bool attached_ = false;
    bool sized_ = false;
    uint32_t input_mode_ = enable_processed_input | enable_line_input | enable_echo_input;
    CtrlHandlerList handlers_;
    VtScreen screen_;
    Coord cursor_;
    uint32_t cursor_size_ = 25;
    bool want_visible_ = true;
    VtKeyDecoder decoder_;
};

}  // namespace

std::unique_ptr<ConsoleOps> make_platform_console() {
    return std::make_unique<WebConsole>();
}

}  // namespace textio
