// One tick of the meter: read the channel peaks, turn channels 0 and 1 into whole percentages,
// hand them to the renderer. Nothing in a tick is ever reported; a failed tick leaves the dial as it is.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "audio/peak_meter.h"

namespace meter {

// A count no sound device comes near: a broken driver's garbage must not have a tick reserve
// gigabytes. Such a meter is not read.
constexpr std::uint32_t kMaxChannels = 65536;

// What the meter fills on each tick: as many values as it reports channels, and never fewer than
// the two the needles show. It grows when a meter first reports more channels than it holds, so
// ticks after that allocate nothing.
class PeakBuffer {
public:
    // Room for `count` values, all 0, so that whatever the meter leaves unfilled reads as silence.
    float* prepare(std::uint32_t count);
    std::size_t capacity() const { return values_.size(); }

private:
    std::vector<float> values_ = std::vector<float>(2);
};

// The peak times 100, rounded half to even; nothing for a value that cannot be rounded to a
// 64-bit integer (NaN, infinities, huge values).
std::optional<long double> levelFromPeak(float peak);

using DrawFrame = std::function<void(long double left, long double right)>;

// Runs one tick against `peakMeter` (which may be null). Channel 0 is the left needle, channel 1
// the right; channels the meter did not fill read as 0. Returns whether a frame was drawn.
bool runMeterTick(audio::PeakMeter* peakMeter, PeakBuffer& peakBuf, const DrawFrame& drawFrame);

// A moving signal leaves the needles still for a tick or two between the sound server's blocks;
// sleeping through each such pause would cost more in hand-overs and wake-ups than the ticks it
// saves. A tenth of a second of stillness means the levels have settled.
constexpr int kStillTicksBeforeSleep = 10;

// Counts the ticks in a row whose frame changed nothing on the dial, to tell when the ticks may
// stop until the levels change.
class StillTicks {
public:
    // One more tick; `still` when its frame changed nothing. True once the dial has been still for
    // kStillTicksBeforeSleep ticks in a row, and on every tick after while it stays so.
    bool count(bool still);
    // The ticks stopped: stillness counts afresh from their next start.
    void reset() { ticks_ = 0; }

private:
    int ticks_ = 0;
};

}  // namespace meter
