/*
 * Keeps one process-wide set of counters and prints it as a line when a FrameStatsReport is
 * destroyed. The report reads the environment once, in its constructor, but the counters only in
 * its destructor, so ticks counted before it was made are included although its seconds are not.
 */
#include "diagnostics/frame_counters.h"

#include <cstdio>
#include <cstdlib>

namespace diagnostics {

FrameCounters& frameCounters() {
    static FrameCounters counters;
    return counters;
}

std::string describeFrameCounters(const FrameCounters& counters, double seconds) {
    char line[160];
    // A line longer than 159 characters would be cut, not written past the buffer.
    std::snprintf(line, sizeof line, "ticks %llu drawn %llu painted %llu seconds %.2f wakes %llu",
                  static_cast<unsigned long long>(counters.ticks), static_cast<unsigned long long>(counters.drawn),
                  static_cast<unsigned long long>(counters.painted), seconds,
                  static_cast<unsigned long long>(counters.wakes));
    return line;
}

FrameStatsReport::FrameStatsReport() : start_(std::chrono::steady_clock::now()) {
    const char* stats = std::getenv("ONDRAVELT_FRAME_STATS");
    wanted_ = stats && *stats && std::string(stats) != "0";
}

FrameStatsReport::~FrameStatsReport() {
    if (!wanted_) return;
    const std::chrono::duration<double> running = std::chrono::steady_clock::now() - start_;
    std::fprintf(stderr, "ondravelt frames: %s\n", describeFrameCounters(frameCounters(), running.count()).c_str());
}

}  // namespace diagnostics
