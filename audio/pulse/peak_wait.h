// Where each peak of the record stream falls in the stream's time, and so how long it waits before
// it is shown: each is shown when the sink starts to play the stretch it measured. Times are in
// microseconds.
#pragma once

#include <cstdint>
#include <optional>

namespace audio::pulse {

using Usec = std::uint64_t;

// How much later than it arrives a peak may be shown. The sink plays what it renders within its
// latency (a fragment on PulseAudio, a graph cycle and the sink's delay on PipeWire); a stream
// time beyond that is a stale one, from before the sink was suspended or the stream was moved.
constexpr Usec kLongestPeakWait = 150'000;

// How long to hold a peak that starts at `at` in the stream's time, when the sink plays `playing`
// of it now; no wait when the stream's time is unknown (no `playing`) or the sink is there already.
Usec peakWait(Usec at, std::optional<Usec> playing);

// Counts the stream's peaks, holes included, from its start.
class PeakClock {
public:
    explicit PeakClock(unsigned peaksPerSecond) : rate_(peaksPerSecond) {}

    // Where the next peak starts in the stream's time; it is counted then.
    Usec next();
    // Peaks the server sent a hole for: counted, never shown.
    void skip(std::uint64_t peaks) { counted_ += peaks; }

private:
    unsigned rate_;
    std::uint64_t counted_ = 0;
};

}  // namespace audio::pulse
