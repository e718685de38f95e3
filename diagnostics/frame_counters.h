// Counts of timer ticks, frames the dial drew and frames that reached the window, so that a
// benchmark can tell whether every drawn frame was shown. All on the UI thread.
#pragma once

#include <cstdint>
#include <string>

namespace tk::qt {

struct FrameCounters {
    std::uint64_t ticks = 0;    // timer expiries delivered
    std::uint64_t drawn = 0;    // frames the dial composed and asked to show
    std::uint64_t painted = 0;  // paints of the dial into the window
    std::uint64_t wakes = 0;    // times the level source restarted the timer after it slept
};

FrameCounters& frameCounters();

// One line: "ticks 2000 drawn 1500 painted 1500 seconds 20.01 wakes 30".
std::string describeFrameCounters(const FrameCounters& counters, double seconds);

}  // namespace tk::qt
