// The Windows console's rules that the backends emulating it share, so that
// the POSIX terminal and the in-memory console cannot drift apart: the scroll
// of a rectangle with its fill, and the control handlers, run on a thread of
// their own with the last registered asked first.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "console_ops.h"

namespace textio {

// A scroll's source clipped to the buffer, and how far its cells move;
// clipping the source does not change that.
struct ScrollMove {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int dx = 0;
    int dy = 0;
};

// None when nothing of the source lies in a `width` x `height` buffer.
std::optional<ScrollMove> clip_scroll(SmallRect source, Coord dest, int width, int height);

// ScrollConsoleScreenBuffer on row-major cells: the source block lands on its
// destination (clipped at the buffer's edges) and the source cells it does not
// cover become `fill`. `touched(y)` is called for every row that may change.
template <typename Cell, typename Touched>
void apply_scroll(std::vector<Cell>& cells, int width, int height, const ScrollMove& m,
                  const Cell& fill, Touched touched) {
    const auto at = [&](int x, int y) {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x);
    };
    std::vector<Cell> block;
    block.reserve(static_cast<std::size_t>((m.right - m.left + 1) * (m.bottom - m.top + 1)));
    for (int y = m.top; y <= m.bottom; ++y) {
        for (int x = m.left; x <= m.right; ++x) {
            block.push_back(cells[at(x, y)]);
            cells[at(x, y)] = fill;
        }
        touched(y);
    }
    std::size_t i = 0;
    for (int y = m.top; y <= m.bottom; ++y) {
        for (int x = m.left; x <= m.right; ++x, ++i) {
            const int tx = x + m.dx;
            const int ty = y + m.dy;
            if (tx < 0 || tx >= width || ty < 0 || ty >= height) continue;
            cells[at(tx, ty)] = block[i];
            touched(ty);
        }
    }
}

// The registered console control handlers, in the order of registration.
class CtrlHandlerList {
  public:
    void add(CtrlHandler handler) { handlers_.push_back(handler); }
    // Removes the last registration of `handler`; false when there is none.
    bool remove(CtrlHandler handler) {
        const auto it = std::find(handlers_.rbegin(), handlers_.rend(), handler);
        if (it == handlers_.rend()) return false;
        handlers_.erase(std::next(it).base());
        return true;
    }
    bool empty() const { return handlers_.empty(); }
    int size() const { return static_cast<int>(handlers_.size()); }
    const std::vector<CtrlHandler>& handlers() const { return handlers_; }

  private:
    std::vector<CtrlHandler> handlers_;
};

// Delivers `event` as the console does: on a thread of its own, the last
// registered handler first, until one answers handled. Returns once they have
// answered; true when one did.
bool run_ctrl_handlers(const std::vector<CtrlHandler>& handlers, uint32_t event);

}  // namespace textio
