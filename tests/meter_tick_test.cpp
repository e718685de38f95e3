// The tick: rounding of peaks, channel mapping, and the failures it swallows.
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "audio/scripted/scripted_peak_meter.h"
#include "meter/meter_tick.h"

using audio::ScriptedPeakMeter;
using meter::runMeterTick;

namespace {

// The tests feed scripted readings to a meter, run the tick on it and look at the frames it hands
// to its draw callback. Peaks become levels through levelFromPeak, tested first by itself; then
// come the calls made on the meter, the choice of channels and the failures. The helper tick
// starts with a new buffer each time, while the buffer test keeps one across ticks to see what is
// reused. StillTicks, which decides when ticking may stop, is tested without a meter.
struct Frame {
    long double left;
    long double right;
};

// Runs one tick and returns the frames it drew (none or one).
std::vector<Frame> tick(audio::PeakMeter* peakMeter) {
    std::vector<Frame> frames;
    meter::PeakBuffer peakBuf;
    runMeterTick(peakMeter, peakBuf, [&](long double left, long double right) { frames.push_back({left, right}); });
    return frames;
}

}  // namespace

TEST(MeterTick, RoundsPeaksHalfToEven) {
    const std::pair<float, long double> cases[] = {
        {0.125f, 12}, {0.375f, 38}, {0.625f, 62}, {1.0f, 100}, {0.0f, 0}, {1.25f, 125}, {0.503f, 50}, {-0.5f, -50},
        // Just below a half: times 100 in single precision they round up to 51.5 and 57.5.
        {0.515f, 51}, {0.575f, 57},
    };
    for (const auto& [peak, level] : cases) {
        SCOPED_TRACE(peak);
        EXPECT_EQ(meter::levelFromPeak(peak), level);
    }
}

TEST(MeterTick, PeaksThatCannotBeRoundedGiveNoLevel) {
    EXPECT_FALSE(meter::levelFromPeak(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(meter::levelFromPeak(std::numeric_limits<float>::infinity()));
    // Finite as a float, but a hundred times it is 3e40, far past a 64-bit integer.
    EXPECT_FALSE(meter::levelFromPeak(3e38f));
}

TEST(MeterTick, ChannelZeroIsLeftAndChannelOneIsRight) {
    ScriptedPeakMeter meter(2);
    meter.pushReading({0.5f, 0.1f});
    const std::vector<Frame> frames = tick(&meter);
    // The count has to be asked first, because it is the size handed to the second call.
    EXPECT_EQ(meter.calls(), (std::vector<std::string>{"GetMeteringChannelCount", "GetChannelsPeakValues"}));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].left, 50);
    EXPECT_EQ(frames[0].right, 10);
}

// What one tick draws from meters of every shape: the count it hands on, the two channels it
// shows, and the failures it swallows.
TEST(MeterTick, ReadsWhatTheMeterReportsAndShowsItsFirstTwoChannels) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first two channels differ from the other 98, so a level taken from a wrong channel shows
    // as 90.
    std::vector<float> hundred(100, 0.9f);
    hundred[0] = 0.25f;
    hundred[1] = 0.75f;
    struct Case {
        const char* name;
        std::uint32_t channels;
        std::vector<float> reading;
        bool failCount;
        bool failPeaks;
        // Empty when the peaks must not be asked for at all, as with a count above kMaxChannels. A
        // failed count still leads to a call, with 0.
        std::vector<std::uint32_t> requested;  // the counts GetChannelsPeakValues was given
        // No value means that no frame may be drawn, which is not the same as a frame of zeros: a
        // failing call gives zeros, a NaN in one channel drops the whole frame.
        std::optional<Frame> drawn;
    };
    const Case cases[] = {
        {"stereo: left first", 2, {0.5f, 0.1f}, false, false, {2}, Frame{50, 10}},
        {"5.1: front left and right", 8, {0.2f, 0.3f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f}, false, false, {8}, Frame{20, 30}},
        {"100 channels: all read, two shown", 100, hundred, false, false, {100}, Frame{25, 75}},
        {"mono: the right rests", 1, {0.7f}, false, false, {1}, Frame{70, 0}},
        {"the count fails: zeros", 2, {0.9f, 0.9f}, true, false, {0}, Frame{0, 0}},
        {"the peaks fail: zeros", 2, {0.9f, 0.9f}, false, true, {2}, Frame{0, 0}},
        {"a NaN peak: no frame", 2, {0.5f, nan}, false, false, {2}, std::nullopt},
        {"an impossible count: not read", meter::kMaxChannels + 1, {0.5f, 0.5f}, false, false, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeakMeter meter(c.channels);
        meter.pushReading(c.reading);
        meter.failChannelCount(c.failCount);
        meter.failPeakValues(c.failPeaks);
        const std::vector<Frame> frames = tick(&meter);
        EXPECT_EQ(meter.requestedCounts(), c.requested);
        // Stops the test here, since the lines below index the first frame.
        ASSERT_EQ(frames.size(), c.drawn ? 1u : 0u);
        if (!c.drawn) continue;
        EXPECT_EQ(frames[0].left, c.drawn->left);
        EXPECT_EQ(frames[0].right, c.drawn->right);
    }
    EXPECT_TRUE(tick(nullptr).empty());
}

// Remembers the buffer each tick hands it, so that a test sees the tick's buffer without asking
// the buffer for it (which would prepare it once more).
class BufferRecordingMeter : public ScriptedPeakMeter {
public:
    using ScriptedPeakMeter::ScriptedPeakMeter;
    audio::Status GetChannelsPeakValues(std::uint32_t count, float* peaks) override {
        buffers.push_back(peaks);
        return ScriptedPeakMeter::GetChannelsPeakValues(count, peaks);
    }
    std::vector<const float*> buffers;
};

TEST(MeterTick, TheBufferGrowsOnceToTheCountAndForgetsWhatAnEarlierTickRead) {
    BufferRecordingMeter meter(100);
    meter.pushReading(std::vector<float>(100, 0.4f));
    meter::PeakBuffer peakBuf;
    std::vector<Frame> frames;
    const auto draw = [&](long double left, long double right) { frames.push_back({left, right}); };
    ASSERT_TRUE(runMeterTick(&meter, peakBuf, draw));
    EXPECT_EQ(peakBuf.capacity(), 100u);

    // Fewer channels later: the same buffer, and nothing of the earlier reading shows through.
    meter.setChannelCount(1);
    meter.pushReading({0.1f});
    ASSERT_TRUE(runMeterTick(&meter, peakBuf, draw));
    ASSERT_EQ(meter.buffers.size(), 2u);
    EXPECT_EQ(meter.buffers[1], meter.buffers[0]);
    EXPECT_EQ(peakBuf.capacity(), 100u);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].left, 10);
    EXPECT_EQ(frames[1].right, 0);
}

TEST(StillTicks, TheTicksMayStopAfterATenthOfASecondOfStillnessInARow) {
    meter::StillTicks stillTicks;
    // Returns the answer of the last tick only, so each call checks the state at the end of its
    // run.
    const auto run = [&](int ticks, bool still) {
        bool sleep = false;
        for (int i = 0; i < ticks; ++i) sleep = stillTicks.count(still);
        return sleep;
    };
    EXPECT_FALSE(run(meter::kStillTicksBeforeSleep - 1, true));
    EXPECT_FALSE(run(1, false)) << "a moving frame starts the count over";
    // Without the restart by the moving frame, the count would have passed the threshold within
    // this run.
    EXPECT_FALSE(run(meter::kStillTicksBeforeSleep - 1, true));
    EXPECT_TRUE(run(1, true));
    EXPECT_TRUE(run(1000, true)) << "and stays so while the dial rests";
    stillTicks.reset();
    EXPECT_FALSE(run(1, true)) << "ticks started again count afresh";
}
