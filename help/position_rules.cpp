#include "help/position_rules.h"

#include <cstdint>

namespace help {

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

}  // namespace help
