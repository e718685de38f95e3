// When the sink plays each 10 ms slice of what a capture of its monitor receives in one graph
// cycle, from the graph's clock. Pure arithmetic: no PipeWire types, so that it is tested alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace audio::pipewire {

// What the graph says of the cycle that handed the samples over.
struct GraphCycle {
    bool known = false;           // the stream has the graph's position; otherwise nothing below is
    std::uint64_t startNs = 0;    // when the cycle began (CLOCK_MONOTONIC)
    std::uint32_t clockRate = 0;  // the driver's clock, in frames a second
    std::int64_t deviceDelay = 0; // frames queued in the driver's device at startNs, at clockRate
    bool sinkDrives = true;       // the monitored sink is the driver of the graph
};

// A slice's place in the buffer and the moment it is shown.
struct Slice {
    std::size_t firstFrame;
    std::size_t frames;
    std::uint64_t dueNs;
};

// A slice is shown no later than this after its buffer arrived: a later time is a clock gone
// stale (the sink resumed, the graph changed its driver), not a sound still to come.
constexpr std::uint64_t kLongestWaitNs = 150'000'000;

// Frames in a slice at `rate`: a hundredth of a second, at least one.
std::size_t sliceFrames(std::uint32_t rate);

// When the first of `frames` frames (at `streamRate`) of this cycle's buffer is played.
//  - The driving sink consumed them at the start of the cycle, behind `deviceDelay` frames of
//    which they are the last: they play from startNs + (deviceDelay - frames) / rate. On a sink
//    without a device (the null sink) that lies before the cycle: they were "played" as they were
//    handed to the graph's clients.
//  - A sink that follows another driver hands over what it consumed in this very cycle; its own
//    device's delay is not in the driver's clock: from the start of the cycle.
//  - Nothing known: as it arrives, every slice at once.
// Never before `arrivalNs` (nothing is shown before it is here), never more than kLongestWaitNs
// after it.
std::uint64_t firstFramePlays(const GraphCycle& cycle, std::size_t frames, std::uint32_t streamRate,
                              std::uint64_t arrivalNs);

// Cuts a buffer of `frames` frames into slices of sliceFrames(streamRate) (the last may be
// shorter) and dates each by its first frame, with the same bounds as above. Writes at most
// `capacity` slices into `out` (the tail of a longer buffer goes into the last one); returns how
// many it wrote.
std::size_t cutIntoSlices(const GraphCycle& cycle, std::size_t frames, std::uint32_t streamRate,
                          std::uint64_t arrivalNs, Slice* out, std::size_t capacity);

}  // namespace audio::pipewire
