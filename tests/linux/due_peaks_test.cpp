// The way from PipeWire's real-time thread to the dial: the ring keeps the order and never makes
// the writer wait, and a read gives what came due since the previous one, holds between slices,
// and falls to rest once the sound has stopped coming.
#include "audio/pipewire/due_peaks.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using audio::pipewire::DuePeaks;
using audio::pipewire::SliceRing;

constexpr std::uint64_t kMs = 1'000'000;
constexpr std::uint64_t kCycle = 21 * kMs;  // 1024 frames at 48 kHz, about

std::vector<float> readAt(DuePeaks& due, std::uint64_t nowNs, std::uint64_t cycleNs = kCycle) {
    std::vector<float> out(due.channels(), -9.0f);
    due.read(nowNs, cycleNs, out.data());
    return out;
}

void push(SliceRing& ring, std::uint64_t dueNs, float left, float right) {
    const float peaks[2] = {left, right};
    ASSERT_TRUE(ring.push(dueNs, peaks));
}

using Levels = std::vector<float>;

TEST(DuePeaks, ShowsEachSliceWhenDueTheLoudestSinceTheLastReadAndHoldsBetweenSlices) {
    SliceRing ring(16, 2);
    DuePeaks due(ring);
    EXPECT_EQ(readAt(due, 1000 * kMs), (Levels{0, 0})) << "nothing yet";

    push(ring, 1010 * kMs, 0.3f, 0.1f);
    push(ring, 1015 * kMs, 0.6f, 0.05f);
    push(ring, 1030 * kMs, 0.9f, 0.9f);
    push(ring, 1040 * kMs, -1.0f, 0.2f);  // no value for the left channel in that slice
    EXPECT_EQ(readAt(due, 1009 * kMs), (Levels{0, 0})) << "not due yet: not shown before the sink plays it";
    EXPECT_EQ(readAt(due, 1020 * kMs), (Levels{0.6f, 0.1f})) << "the loudest of the two due";
    EXPECT_EQ(readAt(due, 1025 * kMs), (Levels{0.6f, 0.1f})) << "between slices: held";
    EXPECT_EQ(readAt(due, 1030 * kMs), (Levels{0.9f, 0.9f}));
    EXPECT_EQ(readAt(due, 1045 * kMs), (Levels{0.9f, 0.2f})) << "a channel without a value keeps its own";
}

TEST(DuePeaks, FallsToRestOnceNothingHasComeDueForLongerThanTwoCyclesOrATenthOfASecond) {
    SliceRing ring(16, 2);
    DuePeaks due(ring);
    push(ring, 1000 * kMs, 0.5f, 0.4f);
    EXPECT_EQ(readAt(due, 1000 * kMs), (Levels{0.5f, 0.4f}));
    EXPECT_EQ(due.fallNs(kCycle), 1100 * kMs + 1) << "a sleeping dial is woken for the fall";
    EXPECT_EQ(readAt(due, 1100 * kMs), (Levels{0.5f, 0.4f})) << "a gap of a tenth of a second is a gap";
    EXPECT_EQ(readAt(due, 1101 * kMs), (Levels{0, 0})) << "the sink stopped (suspended, gone, or the server)";
    EXPECT_EQ(due.fallNs(kCycle), 0u) << "at rest: nothing to wake for";

    // Cycles of 8192 frames (170 ms) hand over that seldom: a gap of two of them is still sound.
    push(ring, 2000 * kMs, 0.5f, 0.4f);
    readAt(due, 2000 * kMs);
    EXPECT_EQ(readAt(due, 2300 * kMs, 170 * kMs), (Levels{0.5f, 0.4f}));
    EXPECT_EQ(readAt(due, 2341 * kMs, 170 * kMs), (Levels{0, 0}));
}

// Slices still to come due wake a sleeping dial only where they would show something else: a
// steady sound on a sink with a device delay always has some waiting.
TEST(DuePeaks, ASleepingDialIsWokenForAWaitingSliceOnlyWhenItDiffersFromWhatItShows) {
    SliceRing ring(16, 2);
    DuePeaks due(ring);
    push(ring, 1040 * kMs, 0.0f, -1.0f);
    push(ring, 1050 * kMs, 0.7f, 0.7f);
    due.absorb();
    EXPECT_EQ(due.nextDifferentDueNs(), 1050 * kMs);
    EXPECT_EQ(readAt(due, 1049 * kMs), (Levels{0, 0}));
    EXPECT_EQ(due.lastRead(0), 0.0f);
    EXPECT_EQ(readAt(due, 1050 * kMs), (Levels{0.7f, 0.7f}));
    EXPECT_EQ(due.lastRead(1), 0.7f);
    push(ring, 1060 * kMs, 0.7f, 0.7f);
    push(ring, 1070 * kMs, 0.6998f, 0.7003f);
    due.absorb();
    EXPECT_EQ(due.nextDifferentDueNs(), 0u) << "the same levels, as the dial shows them: nothing to wake for";
    push(ring, 1080 * kMs, 0.7f, 0.71f);
    due.absorb();
    EXPECT_EQ(due.nextDifferentDueNs(), 1080 * kMs) << "a percent apart";
}

TEST(SliceRing, AFullRingRefusesAndCountsAndTheReaderGetsTheOrderWritten) {
    SliceRing ring(4, 2);
    const float peaks[2] = {0.1f, 0.2f};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(ring.push(static_cast<std::uint64_t>(i), peaks));
    EXPECT_FALSE(ring.push(99, peaks));
    EXPECT_EQ(ring.dropped(), 1u);
    std::uint64_t due = 0;
    float out[2] = {};
    for (std::uint64_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(ring.pop(due, out));
        EXPECT_EQ(due, i);
    }
    EXPECT_FALSE(ring.pop(due, out));
    EXPECT_TRUE(ring.push(7, peaks)) << "room again once read";
}

// Two threads as in the program (ThreadSanitizer checks the hand-over): every slice the writer
// got in arrives whole and in order.
TEST(SliceRing, AWriterAndAReaderOnTwoThreadsHandOverWholeSlicesInOrder) {
    constexpr std::uint64_t kSlices = 200000;
    SliceRing ring(64, 3);
    std::thread writer([&] {
        for (std::uint64_t i = 0; i < kSlices; ++i) {
            const float v = static_cast<float>(i % 1000);
            const float peaks[3] = {v, v, v};
            while (!ring.push(i, peaks)) std::this_thread::yield();
        }
    });
    std::uint64_t expected = 0;
    float out[3] = {};
    while (expected < kSlices) {
        std::uint64_t due = 0;
        if (!ring.pop(due, out)) continue;
        ASSERT_EQ(due, expected);
        const float v = static_cast<float>(expected % 1000);
        ASSERT_EQ(out[0], v);
        ASSERT_EQ(out[2], v);
        ++expected;
    }
    writer.join();
}

}  // namespace
