// When each 10 ms slice of a graph cycle is shown: at the moment the sink plays it by the graph's
// clock, never before it has arrived, never long after.
#include "audio/pipewire/slice_timing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using audio::pipewire::cutIntoSlices;
using audio::pipewire::GraphCycle;
using audio::pipewire::kLongestWaitNs;
using audio::pipewire::Slice;

constexpr std::uint64_t kMs = 1'000'000;
constexpr std::uint64_t kStart = 1'000 * kMs;  // the cycle began at 1 s

GraphCycle drivenBy(std::uint32_t clockRate, std::int64_t delay, bool sinkDrives = true) {
    GraphCycle cycle;
    cycle.known = true;
    cycle.startNs = kStart;
    cycle.clockRate = clockRate;
    cycle.deviceDelay = delay;
    cycle.sinkDrives = sinkDrives;
    return cycle;
}

struct Case {
    const char* name;
    GraphCycle cycle;
    std::size_t frames;
    std::uint32_t streamRate;
    std::uint64_t arrivalNs;
    std::vector<Slice> expected;  // firstFrame, frames, dueNs
};

TEST(SliceTiming, EachSliceIsDueWhenTheSinkPlaysItsFirstFrame) {
    const std::uint64_t arrival = kStart + 1 * kMs;
    const Case cases[] = {
        // A null sink: no device; what it hands over was "played" as the cycle began: shown as it
        // arrives, every slice at once.
        {"null sink, 1024 frames: three slices, the last short, all due on arrival", drivenBy(48000, 0), 1024, 48000,
         arrival, {{0, 480, arrival}, {480, 480, arrival}, {960, 64, arrival}}},
        // A sound card with 2048 frames queued at the start, the last 1024 of them this buffer:
        // its first frame plays 1024 frames (21.33 ms) after the cycle began.
        {"device delay larger than the cycle: slices follow the sink's play-out",
         drivenBy(48000, 2048), 1024, 48000, arrival,
         {{0, 480, kStart + 21'333'333}, {480, 480, kStart + 31'333'333}, {960, 64, kStart + 41'333'333}}},
        // Delay smaller than the buffer: the first slice played before it arrived (shown at once),
        // the later ones when they play.
        {"device delay within the cycle: late slices wait, early ones go at once", drivenBy(48000, 1100), 1024, 48000,
         kStart + 2 * kMs, {{0, 480, kStart + 2 * kMs}, {480, 480, kStart + 11'583'333}, {960, 64, kStart + 21'583'333}}},
        // The monitored sink follows another driver: it consumed this buffer during this cycle;
        // its own device delay is not in the driver's clock.
        {"a sink that is not the driver: from the cycle's start", drivenBy(48000, 4096, false), 960, 48000,
         kStart + 3 * kMs, {{0, 480, kStart + 3 * kMs}, {480, 480, kStart + 10 * kMs}}},
        {"a cycle that spans two slices", drivenBy(48000, 600 + 600), 600, 48000, kStart,
         {{0, 480, kStart + 12'500'000}, {480, 120, kStart + 22'500'000}}},
        {"a cycle shorter than a slice", drivenBy(48000, 512), 256, 48000, kStart, {{0, 256, kStart + 5'333'333}}},
        // 44.1 kHz everywhere: slices of 441 frames.
        {"44.1 kHz", drivenBy(44100, 2 * 882), 882, 44100, kStart, {{0, 441, kStart + 20 * kMs}, {441, 441, kStart + 30 * kMs}}},
        // The graph's clock at 48 kHz, the sink's monitor at 44.1 kHz: delay in the clock's frames,
        // the buffer in the stream's.
        {"clock and stream at different rates", drivenBy(48000, 4800), 441, 44100, kStart, {{0, 441, kStart + 90 * kMs}}},
        {"no position: every slice on arrival", GraphCycle{}, 960, 48000, arrival, {{0, 480, arrival}, {480, 480, arrival}}},
        // A delay of seconds is a clock gone stale: the wait is capped.
        {"stale clock: capped", drivenBy(48000, 48000 * 5), 480, 48000, arrival, {{0, 480, arrival + kLongestWaitNs}}},
        {"a rate of 0 (no format yet) is an unknown clock", drivenBy(0, 100), 480, 48000, arrival, {{0, 480, arrival}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Slice out[8]{};
        const std::size_t count = cutIntoSlices(c.cycle, c.frames, c.streamRate, c.arrivalNs, out, 8);
        ASSERT_EQ(count, c.expected.size());
        for (std::size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(out[i].firstFrame, c.expected[i].firstFrame);
            EXPECT_EQ(out[i].frames, c.expected[i].frames);
            EXPECT_NEAR(static_cast<double>(out[i].dueNs), static_cast<double>(c.expected[i].dueNs), 1.0);
        }
    }
}

TEST(SliceTiming, ABufferLongerThanTheRoomEndsInOneLongSliceAndNothingIsLost) {
    Slice out[2]{};
    ASSERT_EQ(cutIntoSlices(drivenBy(48000, 0), 2000, 48000, kStart, out, 2), 2u);
    EXPECT_EQ(out[0].frames, 480u);
    EXPECT_EQ(out[1].firstFrame, 480u);
    EXPECT_EQ(out[1].frames, 2000u - 480u);
    EXPECT_EQ(cutIntoSlices(drivenBy(48000, 0), 0, 48000, kStart, out, 2), 0u);
}

}  // namespace
