// Map of this file: construction and geometry, the screen calls, the input
// calls and key mapping, control events, the records, then the input helpers
// that queue the records key_script.h makes.
#include "console_memory.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "console_rules.h"
#include "program_file.h"
#include "us_keyboard.h"

namespace textio {

namespace {

constexpr uint32_t valid_input_modes = 0x03FF;
constexpr uint32_t valid_output_modes = 0x001F;

}  // namespace

MemoryConsole::MemoryConsole() : MemoryConsole(Coord{80, 25}, SmallRect{0, 0, 79, 24}) {}

MemoryConsole::MemoryConsole(Coord buffer_size, SmallRect window)
    : size_(buffer_size), window_(window) {
    if (!window_fits(window, buffer_size)) {
        throw std::invalid_argument("MemoryConsole: the window must lie inside the buffer");
    }
    cells_.assign(static_cast<std::size_t>(size_.x) * static_cast<std::size_t>(size_.y),
                  CharCell{' ', attr_});
}

bool MemoryConsole::window_fits(const SmallRect& w, Coord size) const {
    return size.x > 0 && size.y > 0 && w.left >= 0 && w.top >= 0 && w.left <= w.right &&
           w.top <= w.bottom && w.right < size.x && w.bottom < size.y;
}

std::size_t MemoryConsole::index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(size_.x) +
           static_cast<std::size_t>(x);
}

void MemoryConsole::resize(int16_t width, int16_t height, SmallRect window) {
    const Coord size{width, height};
    if (!window_fits(window, size)) {
        throw std::invalid_argument("MemoryConsole::resize: the window must lie inside the buffer");
    }
    std::vector<CharCell> cells(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                                CharCell{' ', attr_});
    for (int y = 0; y < std::min(height, size_.y); ++y) {
        for (int x = 0; x < std::min(width, size_.x); ++x) {
            cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)] = cells_[index(x, y)];
        }
    }
    cells_ = std::move(cells);
    size_ = size;
    window_ = window;
    cursor_.x = std::min<int16_t>(cursor_.x, static_cast<int16_t>(width - 1));
    cursor_.y = std::min<int16_t>(cursor_.y, static_cast<int16_t>(height - 1));
    std::lock_guard lock(mutex_);
    if ((input_mode_ & enable_window_input) != 0) {
        InputRecord record;
        record.event_type = window_buffer_size_event;
        input_.push_back(record);
    }
}

void MemoryConsole::put_text(Coord at, std::string_view text) {
    if (!inside(at.x, at.y)) throw std::out_of_range("MemoryConsole::put_text: outside the buffer");
    const std::size_t n =
        std::min<std::size_t>(text.size(), static_cast<std::size_t>(size_.x - at.x));
    for (std::size_t i = 0; i < n; ++i) {
        cells_[index(at.x + static_cast<int>(i), at.y)] = {static_cast<uint8_t>(text[i]), attr_};
    }
}

void MemoryConsole::set_input_is_console(bool console) {
    std::lock_guard lock(mutex_);
    input_console_ = console;
}

void MemoryConsole::set_input_mode(uint32_t mode) {
    std::lock_guard lock(mutex_);
    input_mode_ = mode;
}

uint32_t MemoryConsole::input_mode() const {
    std::lock_guard lock(mutex_);
    return input_mode_;
}

// ---- Screen calls ----

ConsoleHandle MemoryConsole::get_std_handle(StdHandleId which) {
    ++calls_.get_std_handle;
    return which == StdHandleId::input ? input_handle : output_handle;
}

bool MemoryConsole::get_console_mode(ConsoleHandle h, uint32_t& mode) {
    if (is_output(h)) {
        mode = output_mode_;
        return true;
    }
    std::lock_guard lock(mutex_);
    if (!is_input(h)) return false;
    mode = input_mode_;
    return true;
}

bool MemoryConsole::set_console_mode(ConsoleHandle h, uint32_t mode) {
    if (is_output(h)) {
        if ((mode & ~valid_output_modes) != 0) return false;
        output_mode_ = mode;
        return true;
    }
    std::lock_guard lock(mutex_);
    if (!is_input(h)) return false;
    // Echo without line input is refused by the console.
    const bool echo_alone = (mode & enable_echo_input) != 0 && (mode & enable_line_input) == 0;
    if ((mode & ~valid_input_modes) != 0 || echo_alone) return false;
    input_mode_ = mode;
    return true;
}

bool MemoryConsole::get_screen_buffer_info(ConsoleHandle h, ScreenBufferInfo& info) {
    ++calls_.get_screen_buffer_info;
    if (!is_output(h)) return false;
    if (screen_info_failures_ > 0) {
        --screen_info_failures_;
        return false;
    }
    info.size = size_;
    info.cursor = cursor_;
    info.attr = attr_;
    info.window = window_;
    info.max_window_size = size_;
    return true;
}

bool MemoryConsole::write_output_row(ConsoleHandle h, const CharCell* cells, int16_t count,
                                     Coord at) {
    ++calls_.write_output_row;
    if (!is_output(h) || cells == nullptr || count <= 0 || !inside(at.x, at.y)) return false;
    const int n = std::min<int>(count, size_.x - at.x);
    std::copy(cells, cells + n, cells_.begin() + static_cast<std::ptrdiff_t>(index(at.x, at.y)));
    return true;
}

bool MemoryConsole::scroll_buffer(ConsoleHandle h, SmallRect source, Coord dest, CharCell fill) {
    ++calls_.scroll_buffer;
    if (!is_output(h)) return false;
    const std::optional<ScrollMove> move = clip_scroll(source, dest, size_.x, size_.y);
    if (!move) return false;
    apply_scroll(cells_, size_.x, size_.y, *move, fill, [](int) {});
    return true;
}

bool MemoryConsole::fill_attribute(ConsoleHandle h, uint16_t attr, uint32_t count, Coord at,
                                   uint32_t& written) {
    ++calls_.fill_attribute;
    written = 0;
    if (!is_output(h) || !inside(at.x, at.y)) return false;
    const std::size_t start = index(at.x, at.y);
    const std::size_t n = std::min<std::size_t>(count, cells_.size() - start);
    for (std::size_t i = 0; i < n; ++i)
        cells_[start + i].attr = attr;
    written = static_cast<uint32_t>(n);
    return true;
}

bool MemoryConsole::fill_character(ConsoleHandle h, uint8_t ch, uint32_t count, Coord at,
                                   uint32_t& written) {
    ++calls_.fill_character;
    written = 0;
    if (!is_output(h) || !inside(at.x, at.y)) return false;
    const std::size_t start = index(at.x, at.y);
    const std::size_t n = std::min<std::size_t>(count, cells_.size() - start);
    for (std::size_t i = 0; i < n; ++i)
        cells_[start + i].ch = ch;
    written = static_cast<uint32_t>(n);
    return true;
}

void MemoryConsole::scroll_window_to_cursor() {
    int shift_x = 0;
    int shift_y = 0;
    if (cursor_.x < window_.left) shift_x = cursor_.x - window_.left;
    if (cursor_.x > window_.right) shift_x = cursor_.x - window_.right;
    if (cursor_.y < window_.top) shift_y = cursor_.y - window_.top;
    if (cursor_.y > window_.bottom) shift_y = cursor_.y - window_.bottom;
    window_.left = static_cast<int16_t>(window_.left + shift_x);
    window_.right = static_cast<int16_t>(window_.right + shift_x);
    window_.top = static_cast<int16_t>(window_.top + shift_y);
    window_.bottom = static_cast<int16_t>(window_.bottom + shift_y);
}

bool MemoryConsole::set_cursor_position(ConsoleHandle h, Coord at) {
    ++calls_.set_cursor_position;
    if (!is_output(h) || !inside(at.x, at.y)) return false;
    cursor_ = at;
    scroll_window_to_cursor();
    return true;
}

bool MemoryConsole::set_window_info(ConsoleHandle h, SmallRect window) {
    ++calls_.set_window_info;
    if (!is_output(h) || !window_fits(window, size_)) return false;
    window_ = window;
    return true;
}

bool MemoryConsole::get_cursor_info(ConsoleHandle h, CursorInfo& info) {
    if (!is_output(h)) return false;
    info = cursor_info_;
    return true;
}

bool MemoryConsole::set_cursor_info(ConsoleHandle h, const CursorInfo& info) {
    ++calls_.set_cursor_info;
    if (!is_output(h) || info.size < 1 || info.size > 100) return false;
    cursor_info_ = info;
    return true;
}

void MemoryConsole::line_feed() {
    cursor_.x = 0;
    if (cursor_.y + 1 < size_.y) {
        ++cursor_.y;
        return;
    }
    std::copy(cells_.begin() + size_.x, cells_.end(), cells_.begin());
    std::fill(cells_.end() - size_.x, cells_.end(), CharCell{' ', attr_});
}

// WriteFile on a console: processed output, wrapping at the end of a line as
// the output mode says, scrolling the buffer at its bottom.
void MemoryConsole::teletype(uint8_t byte) {
    switch (byte) {
        case 7:
            return;
        case 8:
            if (cursor_.x > 0) --cursor_.x;
            return;
        case 9:
            for (int n = 8 - cursor_.x % 8; n > 0; --n)
                teletype(' ');
            return;
        case 10:
            line_feed();
            return;
        case 13:
            cursor_.x = 0;
            return;
        default:
            break;
    }
    cells_[index(cursor_.x, cursor_.y)] = {byte, attr_};
    if (cursor_.x + 1 < size_.x) {
        ++cursor_.x;
    } else if ((output_mode_ & 0x0002) != 0) {
        line_feed();
    }
}

PlainWrite MemoryConsole::plain_write(ConsoleHandle h) {
    if (h != output_handle) return {};
    // A write is taken whole or not at all: no rest to go on with.
    return {[](void* console, const char* bytes, std::size_t count) -> std::ptrdiff_t {
                uint32_t written = 0;
                static_cast<MemoryConsole*>(console)->write_file(
                    output_handle, bytes, static_cast<uint32_t>(count), written);
                return written;
            },
            [](void*, const char*, std::size_t, std::ptrdiff_t) { return false; }, this};
}

bool MemoryConsole::write_file(ConsoleHandle h, const void* bytes, uint32_t count,
                               uint32_t& written) {
    written = 0;
    if (h != output_handle || (bytes == nullptr && count > 0)) return false;
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (!output_console_) {
        std::lock_guard lock(mutex_);
        redirected_.append(reinterpret_cast<const char*>(p), count);
    } else if ((output_mode_ & 0x0001) != 0) {
        for (uint32_t i = 0; i < count; ++i)
            teletype(p[i]);
        scroll_window_to_cursor();
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            cells_[index(cursor_.x, cursor_.y)] = {p[i], attr_};
            if (cursor_.x + 1 < size_.x) {
                ++cursor_.x;
            } else if ((output_mode_ & 0x0002) != 0) {
                line_feed();
            }
        }
        scroll_window_to_cursor();
    }
    written = count;
    return true;
}

// ---- Input calls and key mapping ----

bool MemoryConsole::peek_input(ConsoleHandle h, InputRecord* records, uint32_t capacity,
                               uint32_t& count) {
    count = 0;
    std::lock_guard lock(mutex_);
    if (!is_input(h) || (records == nullptr && capacity > 0)) return false;
    const auto n = static_cast<uint32_t>(std::min<std::size_t>(capacity, input_.size()));
    std::copy(input_.begin(), input_.begin() + n, records);
    count = n;
    return true;
}

bool MemoryConsole::read_input(ConsoleHandle h, InputRecord* records, uint32_t capacity,
                               uint32_t& count) {
    count = 0;
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        if (!is_input(h) || records == nullptr || capacity == 0) return false;
        if (input_.empty()) hook = idle_hook_;
    }
    if (hook) hook();
    std::lock_guard lock(mutex_);
    if (input_.empty()) return false;
    const auto n = static_cast<uint32_t>(std::min<std::size_t>(capacity, input_.size()));
    std::copy(input_.begin(), input_.begin() + n, records);
    input_.erase(input_.begin(), input_.begin() + n);
    count = n;
    return true;
}

// ---- Control events ----

bool MemoryConsole::set_ctrl_handler(CtrlHandler handler, bool add) {
    std::lock_guard lock(mutex_);
    if (handler == nullptr) {
        ignore_ctrl_c_ = add;
        return true;
    }
    if (add) {
        handlers_.add(handler);
        return true;
    }
    return handlers_.remove(handler);
}

ControlEventRecord MemoryConsole::deliver_control_event(uint32_t event) {
    std::vector<CtrlHandler> handlers;
    bool ignored = false;
    {
        std::lock_guard lock(mutex_);
        handlers = handlers_.handlers();
        ignored = event == ctrl_c_event && ignore_ctrl_c_;
        idle_sleeps_ = 0;
    }
    const bool handled = !ignored && run_ctrl_handlers(handlers, event);
    // After a close, logoff or shutdown the console ends the process even when
    // a handler answered handled.
    const bool ending =
        event == ctrl_close_event || event == ctrl_logoff_event || event == ctrl_shutdown_event;
    const ControlEventRecord record{event, handled, !ignored && (ending || !handled)};
    std::lock_guard lock(mutex_);
    control_events_.push_back(record);
    return record;
}

std::vector<ControlEventRecord> MemoryConsole::control_events() const {
    std::lock_guard lock(mutex_);
    return control_events_;
}

int MemoryConsole::ctrl_handler_count() const {
    std::lock_guard lock(mutex_);
    return handlers_.size();
}

// ---- Records ----

void MemoryConsole::beep(uint32_t frequency, uint32_t duration_ms) {
    std::lock_guard lock(mutex_);
    beeps_.push_back({frequency, duration_ms});
}

void MemoryConsole::sleep(uint32_t ms) {
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        sleeps_.push_back(ms);
        hook = idle_hook_;
        if (!hook && input_.empty() && ++idle_sleeps_ > idle_sleep_limit_) {
            idle_sleeps_ = 0;
            throw InputExhausted("MemoryConsole: the program waits for input that no test gives");
        }
    }
    if (hook) hook();
}

std::string MemoryConsole::help_command(std::string_view address) {
    return "cmd /c start " + std::string(address) + " ";
}

int MemoryConsole::run_command(std::string_view command) {
    std::lock_guard lock(mutex_);
    commands_.emplace_back(command);
    return command_result_;
}

ProgramFile MemoryConsole::program_file() {
    std::lock_guard lock(mutex_);
    return program_file_;
}

int MemoryConsole::open_page(std::string_view path) {
    std::lock_guard lock(mutex_);
    opened_pages_.emplace_back(path);
    return command_result_;
}

bool MemoryConsole::is_regular_file(std::string_view path) {
    return regular_file_exists(path);
}

std::vector<std::string> MemoryConsole::opened_pages() const {
    std::lock_guard lock(mutex_);
    return opened_pages_;
}

std::vector<BeepRecord> MemoryConsole::beeps() const {
    std::lock_guard lock(mutex_);
    return beeps_;
}

std::vector<uint32_t> MemoryConsole::sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
}

std::vector<std::string> MemoryConsole::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

std::string MemoryConsole::redirected_output() const {
    std::lock_guard lock(mutex_);
    return redirected_;
}

void MemoryConsole::set_idle_hook(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    idle_hook_ = std::move(hook);
}

void MemoryConsole::set_idle_sleep_limit(uint32_t sleeps) {
    std::lock_guard lock(mutex_);
    idle_sleep_limit_ = sleeps;
}

// ---- Screen accessors ----

CharCell MemoryConsole::cell(int16_t x, int16_t y) const {
    if (!inside(x, y)) throw std::out_of_range("MemoryConsole::cell: outside the buffer");
    return cells_[index(x, y)];
}

std::string MemoryConsole::buffer_row(int16_t y) const {
    if (!inside(0, y)) throw std::out_of_range("MemoryConsole::buffer_row: outside the buffer");
    std::string row;
    row.reserve(static_cast<std::size_t>(size_.x));
    for (int x = 0; x < size_.x; ++x)
        row.push_back(static_cast<char>(cells_[index(x, y)].ch));
    return row;
}

std::vector<std::string> MemoryConsole::visible_rows() const {
    std::vector<std::string> rows;
    for (int y = window_.top; y <= window_.bottom; ++y) {
        std::string row;
        for (int x = window_.left; x <= window_.right; ++x) {
            row.push_back(static_cast<char>(cells_[index(x, y)].ch));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string MemoryConsole::screen_text() const {
    std::vector<std::string> rows = visible_rows();
    for (std::string& row : rows)
        row.erase(row.find_last_not_of(' ') + 1);
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    std::string text;
    for (const std::string& row : rows)
        text += row + '\n';
    return text;
}

// ---- Input helpers ----

void MemoryConsole::queue_records(const std::vector<InputRecord>& records) {
    for (const InputRecord& r : records) {
        std::optional<uint32_t> signal;
        {
            std::lock_guard lock(mutex_);
            const KeyEventRecord& k = r.key;
            const bool ctrl = (k.control_state & (left_ctrl_pressed | right_ctrl_pressed)) != 0;
            const bool alt = (k.control_state & (left_alt_pressed | right_alt_pressed)) != 0;
            if (r.event_type == key_event && k.key_down) {
                if (k.virtual_key == vk_cancel) {
                    signal = ctrl_break_event;
                } else if (k.virtual_key == 'C' && ctrl && !alt &&
                           (input_mode_ & enable_processed_input) != 0) {
                    signal = ctrl_c_event;
                }
            }
            if (!signal) {
                input_.push_back(r);
                idle_sleeps_ = 0;
            }
        }
        if (signal) deliver_control_event(*signal);
    }
}

void MemoryConsole::push_input(const InputRecord& record) {
    std::lock_guard lock(mutex_);
    input_.push_back(record);
    idle_sleeps_ = 0;
}

void MemoryConsole::press_key(std::string_view name, uint16_t repeat) {
    queue_records(key_records(name, repeat));
}

void MemoryConsole::type_text(std::string_view text) {
    queue_records(text_records(text));
}

void MemoryConsole::alt_numpad(std::string_view digits) {
    queue_records(alt_numpad_records(digits));
}

std::size_t MemoryConsole::pending_input() const {
    std::lock_guard lock(mutex_);
    return input_.size();
}

}  // namespace textio
