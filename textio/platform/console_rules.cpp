#include "console_rules.h"

#include <thread>

namespace textio {

std::optional<ScrollMove> clip_scroll(SmallRect source, Coord dest, int width, int height) {
    ScrollMove m;
    m.left = std::max<int>(source.left, 0);
    m.top = std::max<int>(source.top, 0);
    m.right = std::min<int>(source.right, width - 1);
    m.bottom = std::min<int>(source.bottom, height - 1);
    if (m.left > m.right || m.top > m.bottom) return std::nullopt;
    m.dx = dest.x - source.left;
    m.dy = dest.y - source.top;
    return m;
}

bool run_ctrl_handlers(const std::vector<CtrlHandler>& handlers, uint32_t event) {
    bool handled = false;
    std::thread console_thread([&] {
        for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
            if ((*it)(event)) {
                handled = true;
                break;
            }
        }
    });
    console_thread.join();
    return handled;
}

}  // namespace textio
