// The Windows backend: every console operation is the console API call of the
// same name, in its ANSI form, so cells and key events carry code-page bytes.
#include "console_key_event.h"
#include "console_ops.h"
#include "program_file.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace textio {

namespace {

HANDLE to_handle(ConsoleHandle h) {
    return reinterpret_cast<HANDLE>(h);
}

COORD to_coord(Coord c) {
    COORD out;
    out.X = c.x;
    out.Y = c.y;
    return out;
}

Coord from_coord(COORD c) {
    return {c.X, c.Y};
}

SMALL_RECT to_rect(SmallRect r) {
    SMALL_RECT out;
    out.Left = r.left;
    out.Top = r.top;
    out.Right = r.right;
    out.Bottom = r.bottom;
    return out;
}

CHAR_INFO to_char_info(CharCell cell) {
    CHAR_INFO out;
    out.Char.AsciiChar = static_cast<CHAR>(cell.ch);
    out.Attributes = cell.attr;
    return out;
}

InputRecord from_input_record(const INPUT_RECORD& in) {
    InputRecord out;
    out.event_type = in.EventType;
    if (in.EventType == KEY_EVENT) {
        const KEY_EVENT_RECORD& k = in.Event.KeyEvent;
        out.key.key_down = k.bKeyDown != FALSE;
        out.key.repeat_count = k.wRepeatCount;
        out.key.virtual_key = k.wVirtualKeyCode;
        out.key.scan_code = k.wVirtualScanCode;
        out.key.ch = static_cast<uint8_t>(k.uChar.AsciiChar);
        out.key.control_state = static_cast<uint32_t>(k.dwControlKeyState);
        out.key = console_key_event(out.key);
    }
    return out;
}

// The console calls its control handlers on a thread of its own and passes no
// context, so the handlers added through this backend are kept process-wide
// and reached from one registered trampoline, newest first as the console
// itself orders them.
class CtrlHandlers {
  public:
    bool add(CtrlHandler handler) {
        std::lock_guard lock(mutex_);
        if (count_ == handlers_.size()) return false;
        if (count_ == 0 && SetConsoleCtrlHandler(trampoline, TRUE) == FALSE) return false;
        handlers_[count_++] = handler;
        return true;
    }

    bool remove(CtrlHandler handler) {
        std::lock_guard lock(mutex_);
        const auto end = handlers_.begin() + static_cast<std::ptrdiff_t>(count_);
        const auto found = std::find(handlers_.begin(), end, handler);
        if (found == end) return false;
        std::copy(found + 1, end, found);
        --count_;
        if (count_ == 0) SetConsoleCtrlHandler(trampoline, FALSE);
        return true;
    }

  private:
    static BOOL WINAPI trampoline(DWORD event);

    std::mutex mutex_;
    std::array<CtrlHandler, 8> handlers_{};
    std::size_t count_ = 0;
};

CtrlHandlers ctrl_handlers;

BOOL WINAPI CtrlHandlers::trampoline(DWORD event) {
    // A handler may take locks of its own, so none is held while it runs; one
    // removed meanwhile may still see this event, which the key source allows.
    std::array<CtrlHandler, 8> handlers{};
    std::size_t count = 0;
    {
        std::lock_guard lock(ctrl_handlers.mutex_);
        handlers = ctrl_handlers.handlers_;
        count = ctrl_handlers.count_;
    }
    while (count > 0) {
        if (handlers[--count](static_cast<uint32_t>(event))) return TRUE;
    }
    return FALSE;
}

class WindowsConsole final : public ConsoleOps {
  public:
    WindowsConsole() {
        // Redirected answers are read byte for byte, CR LF and Ctrl+Z included,
        // as on every other platform.
        // A process started without standard input has no descriptor for it.
        const int fd = _fileno(stdin);
        if (fd >= 0) _setmode(fd, _O_BINARY);
    }

    ConsoleHandle get_std_handle(StdHandleId which) override {
        const HANDLE h =
            GetStdHandle(which == StdHandleId::input ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
        if (h == INVALID_HANDLE_VALUE) return invalid_console_handle;
        return reinterpret_cast<ConsoleHandle>(h);
    }

    bool get_console_mode(ConsoleHandle h, uint32_t& mode) override {
        DWORD m = 0;
        if (GetConsoleMode(to_handle(h), &m) == FALSE) return false;
        mode = static_cast<uint32_t>(m);
        return true;
    }

    bool set_console_mode(ConsoleHandle h, uint32_t mode) override {
        return SetConsoleMode(to_handle(h), static_cast<DWORD>(mode)) != FALSE;
    }

    bool get_screen_buffer_info(ConsoleHandle h, ScreenBufferInfo& info) override {
        CONSOLE_SCREEN_BUFFER_INFO in;
        if (GetConsoleScreenBufferInfo(to_handle(h), &in) == FALSE) return false;
        info.size = from_coord(in.dwSize);
        info.cursor = from_coord(in.dwCursorPosition);
        info.attr = in.wAttributes;
        info.window = {in.srWindow.Left, in.srWindow.Top, in.srWindow.Right, in.srWindow.Bottom};
        info.max_window_size = from_coord(in.dwMaximumWindowSize);
        return true;
    }

    bool write_output_row(ConsoleHandle h, const CharCell* cells, int16_t count,
                          Coord at) override {
        if (cells == nullptr || count <= 0) return false;
        row_.resize(static_cast<std::size_t>(count));
        std::transform(cells, cells + count, row_.begin(), to_char_info);
        // The console clips the region at the buffer's edge.
        SMALL_RECT region =
            to_rect({at.x, at.y, static_cast<int16_t>(std::min(at.x + count - 1, 0x7FFF)), at.y});
        return WriteConsoleOutputA(to_handle(h), row_.data(), to_coord({count, 1}), to_coord({}),
                                   &region) != FALSE;
    }

    bool scroll_buffer(ConsoleHandle h, SmallRect source, Coord dest, CharCell fill) override {
        const SMALL_RECT rect = to_rect(source);
        const CHAR_INFO blank = to_char_info(fill);
        return ScrollConsoleScreenBufferA(to_handle(h), &rect, nullptr, to_coord(dest), &blank) !=
               FALSE;
    }

    bool fill_attribute(ConsoleHandle h, uint16_t attr, uint32_t count, Coord at,
                        uint32_t& written) override {
        DWORD n = 0;
        const bool ok = FillConsoleOutputAttribute(to_handle(h), attr, static_cast<DWORD>(count),
                                                   to_coord(at), &n) != FALSE;
        written = static_cast<uint32_t>(n);
        return ok;
    }

    bool fill_character(ConsoleHandle h, uint8_t ch, uint32_t count, Coord at,
                        uint32_t& written) override {
        DWORD n = 0;
        const bool ok =
            FillConsoleOutputCharacterA(to_handle(h), static_cast<CHAR>(ch),
                                        static_cast<DWORD>(count), to_coord(at), &n) != FALSE;
        written = static_cast<uint32_t>(n);
        return ok;
    }

    bool set_cursor_position(ConsoleHandle h, Coord at) override {
        return SetConsoleCursorPosition(to_handle(h), to_coord(at)) != FALSE;
    }

    bool set_window_info(ConsoleHandle h, SmallRect window) override {
        const SMALL_RECT rect = to_rect(window);
        return SetConsoleWindowInfo(to_handle(h), TRUE, &rect) != FALSE;
    }

    bool get_cursor_info(ConsoleHandle h, CursorInfo& info) override {
        CONSOLE_CURSOR_INFO in;
        if (GetConsoleCursorInfo(to_handle(h), &in) == FALSE) return false;
        info.size = static_cast<uint32_t>(in.dwSize);
        info.visible = in.bVisible != FALSE;
        return true;
    }

    bool set_cursor_info(ConsoleHandle h, const CursorInfo& info) override {
        CONSOLE_CURSOR_INFO out;
        out.dwSize = static_cast<DWORD>(info.size);
        out.bVisible = info.visible ? TRUE : FALSE;
        return SetConsoleCursorInfo(to_handle(h), &out) != FALSE;
    }

    bool peek_input(ConsoleHandle h, InputRecord* records, uint32_t capacity,
                    uint32_t& count) override {
        return take_input(h, records, capacity, count, PeekConsoleInputA);
    }

    bool read_input(ConsoleHandle h, InputRecord* records, uint32_t capacity,
                    uint32_t& count) override {
        return take_input(h, records, capacity, count, ReadConsoleInputA);
    }

    uint32_t map_virtual_key(uint32_t code, uint32_t map_type) override {
        return static_cast<uint32_t>(
            MapVirtualKeyA(static_cast<UINT>(code), static_cast<UINT>(map_type)));
    }

    int16_t vk_key_scan(uint8_t ch) override {
        return static_cast<int16_t>(VkKeyScanA(static_cast<CHAR>(ch)));
    }

    bool set_ctrl_handler(CtrlHandler handler, bool add) override {
        if (handler == nullptr) return false;
        return add ? ctrl_handlers.add(handler) : ctrl_handlers.remove(handler);
    }

    bool write_file(ConsoleHandle h, const void* bytes, uint32_t count,
                    uint32_t& written) override {
        DWORD n = 0;
        const bool ok =
            WriteFile(to_handle(h), bytes, static_cast<DWORD>(count), &n, nullptr) != FALSE;
        written = static_cast<uint32_t>(n);
        return ok;
    }
    PlainWrite plain_write(ConsoleHandle h) override {
        return {[](void* handle, const char* bytes, std::size_t count) -> std::ptrdiff_t {
                    DWORD n = 0;
                    const DWORD chunk =
                        count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
                    if (!WriteFile(static_cast<HANDLE>(handle), bytes, chunk, &n, nullptr))
                        return -1;
                    return static_cast<std::ptrdiff_t>(n);
                },
                [](void* handle, const char* bytes, std::size_t count, std::ptrdiff_t taken) {
                    if (taken <= 0) return false;
                    bytes += taken;
                    count -= static_cast<std::size_t>(taken);
                    while (count > 0) {
                        DWORD n = 0;
                        const DWORD chunk =
                            count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
                        if (!WriteFile(static_cast<HANDLE>(handle), bytes, chunk, &n, nullptr) ||
                            n == 0)
                            return false;
                        bytes += n;
                        count -= n;
                    }
                    return true;
                },
                to_handle(h)};
    }

    void beep(uint32_t frequency, uint32_t duration_ms) override {
        Beep(static_cast<DWORD>(frequency), static_cast<DWORD>(duration_ms));
    }

    void sleep(uint32_t ms) override { Sleep(static_cast<DWORD>(ms)); }

    std::string help_command(std::string_view address) override {
        return "cmd /c start " + std::string(address) + " ";
    }

    int run_command(std::string_view command) override {
        return std::system(std::string(command).c_str());
    }

    ProgramFile program_file() override { return find_program_file(); }

    int open_page(std::string_view path) override { return shell_open_page(path); }
    bool is_regular_file(std::string_view path) override { return regular_file_exists(path); }

  private:
    using InputCall = BOOL(WINAPI*)(HANDLE, PINPUT_RECORD, DWORD, LPDWORD);

    bool take_input(ConsoleHandle h, InputRecord* records, uint32_t capacity, uint32_t& count,
                    InputCall call) {
        count = 0;
        if (records == nullptr && capacity > 0) return false;
        // More records than this are left for the next call.
        std::array<INPUT_RECORD, 64> in;
        const auto wanted = static_cast<DWORD>(std::min<uint32_t>(capacity, in.size()));
        DWORD n = 0;
        if (call(to_handle(h), in.data(), wanted, &n) == FALSE) return false;
        n = std::min(n, wanted);
        std::transform(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(n), records,
                       from_input_record);
        count = static_cast<uint32_t>(n);
        return true;
    }

    std::vector<CHAR_INFO> row_;
};

}  // namespace

std::unique_ptr<ConsoleOps> make_platform_console() {
    return std::make_unique<WindowsConsole>();
}

}  // namespace textio
