/*
 * Turns a running peak count into stream time, and that into a capped wait.
 */
#include "audio/pulse/peak_wait.h"

#include <algorithm>

namespace audio::pulse {

Usec peakWait(Usec at, std::optional<Usec> playing) {
    // Returning early keeps the unsigned subtraction from wrapping.
    if (!playing || at <= *playing) return 0;
    return std::min(at - *playing, kLongestPeakWait);
}

Usec PeakClock::next() {
    const Usec at = counted_ * 1'000'000 / rate_;
    ++counted_;
    return at;
}

}  // namespace audio::pulse
