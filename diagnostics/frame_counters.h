// Counts of timer ticks, frames the dial drew and frames that reached the window, so that a
// benchmark can tell whether every drawn frame was shown. All on the UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace diagnostics {

struct FrameCounters {
    std::uint64_t ticks = 0;    // timer expiries delivered
    std::uint64_t drawn = 0;    // frames the dial composed and asked to show
    std::uint64_t painted = 0;  // paints of the dial into the window
    std::uint64_t wakes = 0;    // times the level source restarted the timer after it slept
};

FrameCounters& frameCounters();

// One line: "ticks 2000 drawn 1500 painted 1500 seconds 20.01 wakes 30".
std::string describeFrameCounters(const FrameCounters& counters, double seconds);

// With ONDRAVELT_FRAME_STATS set to anything but "" or "0", prints the counters when it goes, on
// standard error ("ondravelt frames: ticks … seconds …"), the seconds counted from its making.
class FrameStatsReport {
public:
    FrameStatsReport();
    ~FrameStatsReport();
    FrameStatsReport(const FrameStatsReport&) = delete;
    FrameStatsReport& operator=(const FrameStatsReport&) = delete;

private:
    bool wanted_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace diagnostics
