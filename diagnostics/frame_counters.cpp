#include "diagnostics/frame_counters.h"

#include <cstdio>

namespace tk::qt {

FrameCounters& frameCounters() {
    static FrameCounters counters;
    return counters;
}

std::string describeFrameCounters(const FrameCounters& counters, double seconds) {
    char line[160];
    std::snprintf(line, sizeof line, "ticks %llu drawn %llu painted %llu seconds %.2f wakes %llu",
                  static_cast<unsigned long long>(counters.ticks), static_cast<unsigned long long>(counters.drawn),
                  static_cast<unsigned long long>(counters.painted), seconds,
                  static_cast<unsigned long long>(counters.wakes));
    return line;
}

}  // namespace tk::qt
