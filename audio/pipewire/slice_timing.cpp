/*
 * Dates captured audio by estimating when the buffer's first frame plays, then clamping to a
 * window that opens at the buffer's arrival. Both public calls share the one unclamped estimate.
 * Cutting adds each slice's offset to it and clamps every slice separately.
 */
#include "audio/pipewire/slice_timing.h"

#include <algorithm>

namespace audio::pipewire {
namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

std::int64_t framesToNs(std::int64_t frames, std::uint32_t rate) {
    return rate == 0 ? 0 : frames * kNsPerSecond / static_cast<std::int64_t>(rate);
}

std::uint64_t bounded(std::int64_t whenNs, std::uint64_t arrivalNs) {
    const auto arrival = static_cast<std::int64_t>(arrivalNs);
    return static_cast<std::uint64_t>(
        std::clamp(whenNs, arrival, arrival + static_cast<std::int64_t>(kLongestWaitNs)));
}

// Unbounded: may lie before the arrival, and later slices are dated from it.
std::int64_t firstFrameUnbounded(const GraphCycle& cycle, std::size_t frames, std::uint32_t streamRate,
                                 std::uint64_t arrivalNs) {
    // Unknown: as if the buffer had just been played, so that every slice goes as it arrives.
    if (!cycle.known || cycle.clockRate == 0) {
        return static_cast<std::int64_t>(arrivalNs) - framesToNs(static_cast<std::int64_t>(frames), streamRate);
    }
    const auto start = static_cast<std::int64_t>(cycle.startNs);
    if (!cycle.sinkDrives) return start;
    // With 2400 frames of delay at 48 kHz and a 480-frame buffer, the first frame plays 50 - 10 =
    // 40 ms after the cycle starts.
    return start + framesToNs(cycle.deviceDelay, cycle.clockRate) -
           framesToNs(static_cast<std::int64_t>(frames), streamRate);
}

}  // namespace

std::size_t sliceFrames(std::uint32_t rate) { return std::max<std::size_t>(1, rate / 100); }

std::uint64_t firstFramePlays(const GraphCycle& cycle, std::size_t frames, std::uint32_t streamRate,
                              std::uint64_t arrivalNs) {
    return bounded(firstFrameUnbounded(cycle, frames, streamRate, arrivalNs), arrivalNs);
}

std::size_t cutIntoSlices(const GraphCycle& cycle, std::size_t frames, std::uint32_t streamRate,
                          std::uint64_t arrivalNs, Slice* out, std::size_t capacity) {
    if (frames == 0 || capacity == 0) return 0;
    // Clamping here would push later slices back: a first frame 15 ms before arrival gives slices
    // at 0, 0 and 5 ms after it, not 0, 10 and 20.
    const std::int64_t first = firstFrameUnbounded(cycle, frames, streamRate, arrivalNs);
    const std::size_t length = sliceFrames(streamRate);
    std::size_t count = 0;
    for (std::size_t at = 0; at < frames; at += length) {
        const std::size_t framesHere = std::min(length, frames - at);
        if (count == capacity) {
            // Capacity is not zero here, so a slice exists to extend. At 48 kHz, 1200 frames with
            // capacity 2 become 480 and 720.
            out[count - 1].frames += framesHere;
            continue;
        }
        const std::int64_t when = first + framesToNs(static_cast<std::int64_t>(at), streamRate);
        out[count++] = Slice{at, framesHere, bounded(when, arrivalNs)};
    }
    return count;
}

}  // namespace audio::pipewire
