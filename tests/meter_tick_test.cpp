// The tick: rounding of peaks, channel mapping, and the failures it swallows.
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "audio/scripted_peak_meter.h"
#include "meter/meter_tick.h"

using audio::ScriptedPeakMeter;
using meter::runMeterTick;

namespace {

struct Frame {
    long double left;
    long double right;
};

// Runs one tick and returns the frames it drew (none or one).
std::vector<Frame> tick(audio::PeakMeter* peakMeter) {
    std::vector<Frame> frames;
    runMeterTick(peakMeter, [&](long double left, long double right) { frames.push_back({left, right}); });
    return frames;
}

}  // namespace

TEST(MeterTick, RoundsPeaksHalfToEven) {
    const std::pair<float, long double> cases[] = {
        {0.125f, 12}, {0.375f, 38}, {0.625f, 62}, {1.0f, 100}, {0.0f, 0}, {1.25f, 125}, {0.503f, 50}, {-0.5f, -50},
    };
    for (const auto& [peak, level] : cases) {
        SCOPED_TRACE(peak);
        EXPECT_EQ(meter::levelFromPeak(peak), level);
    }
}

TEST(MeterTick, PeaksThatCannotBeRoundedGiveNoLevel) {
    EXPECT_FALSE(meter::levelFromPeak(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(meter::levelFromPeak(std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(meter::levelFromPeak(3e38f));
}

TEST(MeterTick, ChannelZeroIsLeftAndChannelOneIsRight) {
    ScriptedPeakMeter meter(2);
    meter.pushReading({0.5f, 0.1f});
    const std::vector<Frame> frames = tick(&meter);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].left, 50);
    EXPECT_EQ(frames[0].right, 10);
    EXPECT_EQ(meter.calls(), (std::vector<std::string>{"GetMeteringChannelCount", "GetChannelsPeakValues"}));
}

TEST(MeterTick, ReadsEveryChannelTheMeterReportsAndShowsTheFirstTwo) {
    ScriptedPeakMeter meter(8);
    meter.pushReading({0.2f, 0.3f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f});
    const std::vector<Frame> frames = tick(&meter);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(meter.requestedCounts(), std::vector<std::uint32_t>{8});
    EXPECT_EQ(frames[0].left, 20);
    EXPECT_EQ(frames[0].right, 30);
}

TEST(MeterTick, OneChannelLeavesTheRightAtZero) {
    ScriptedPeakMeter meter(1);
    meter.pushReading({0.7f});
    const std::vector<Frame> frames = tick(&meter);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].left, 70);
    EXPECT_EQ(frames[0].right, 0);
}

TEST(MeterTick, FailedCallsDrawFromZeroedValues) {
    for (bool failCount : {true, false}) {
        SCOPED_TRACE(failCount ? "count fails" : "peaks fail");
        ScriptedPeakMeter meter(2);
        meter.pushReading({0.9f, 0.9f});
        meter.failChannelCount(failCount);
        meter.failPeakValues(!failCount);
        const std::vector<Frame> frames = tick(&meter);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].left, 0);
        EXPECT_EQ(frames[0].right, 0);
    }
}

TEST(MeterTick, NothingIsDrawnWithoutAMeterOrFromANaNPeak) {
    EXPECT_TRUE(tick(nullptr).empty());

    ScriptedPeakMeter meter(2);
    meter.pushReading({0.5f, std::numeric_limits<float>::quiet_NaN()});
    EXPECT_TRUE(tick(&meter).empty());
}

TEST(MeterTick, AnImplausibleChannelCountIsNotRead) {
    ScriptedPeakMeter meter(meter::kMaxChannels + 1);
    EXPECT_TRUE(tick(&meter).empty());
    EXPECT_TRUE(meter.requestedCounts().empty());
}
