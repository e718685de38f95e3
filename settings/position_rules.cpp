/*
 * Corrects a stored window position against the list of monitors, changing `top` and `left` in
 * place. One function checks against a combined desktop size, the other against each monitor's own
 * rectangle.
 */
#include "settings/position_rules.h"

#include <cstdint>

namespace settings {

void keepOnMonitors(int& top, int& left, const std::vector<tk::MonitorInfo>& monitors) {
    if (monitors.empty()) {
        top = kPositionMargin;
        left = kPositionMargin;
        return;
    }
    std::int64_t minH = monitors[0].height;
    std::int64_t sumW = 0;
    for (const tk::MonitorInfo& monitor : monitors) {
        sumW += monitor.width;
        if (monitor.height < minH) minH = monitor.height;
    }
    // 64-bit sums: a stored coordinate near the 32-bit limit must not wrap round and pass the check.
    if (std::int64_t{left} + kPositionMargin > sumW) left = kPositionMargin;
    if (std::int64_t{top} + kPositionMargin > minH) top = kPositionMargin;
}

void bringOntoAMonitor(int& top, int& left, const std::vector<tk::MonitorInfo>& monitors) {
    if (monitors.empty()) return;
    const std::int64_t centreX = std::int64_t{left} + kPositionMargin / 2;
    const std::int64_t centreY = std::int64_t{top} + kPositionMargin / 2;
    for (const tk::MonitorInfo& m : monitors) {
        // Right and bottom edges are exclusive. On a monitor from 0 with width 1920, a left of
        // 1869 puts the centre at 1919, inside; 1870 puts it outside.
        if (centreX >= m.left && centreX < std::int64_t{m.left} + m.width && centreY >= m.top &&
            centreY < std::int64_t{m.top} + m.height)
            return;
    }
    left = monitors[0].left + kPositionMargin;
    top = monitors[0].top + kPositionMargin;
}

}  // namespace settings
