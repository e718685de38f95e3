// One tick of the meter: read the channel peaks, turn channels 0 and 1 into whole percentages,
// hand them to the renderer. Nothing in a tick is ever reported; a failed tick leaves the dial as it is.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "audio/peak_meter.h"

namespace meter {

// More channels than any endpoint we know of reports; a meter claiming more is not read.
constexpr std::uint32_t kMaxChannels = 64;

// The peak times 100, rounded half to even; nothing for a value that cannot be rounded to a
// 64-bit integer (NaN, infinities, huge values).
std::optional<long double> levelFromPeak(float peak);

using DrawFrame = std::function<void(long double left, long double right)>;

// Runs one tick against `peakMeter` (which may be null). Channel 0 is the left needle, channel 1
// the right; channels the meter did not fill read as 0. Returns whether a frame was drawn.
bool runMeterTick(audio::PeakMeter* peakMeter, const DrawFrame& drawFrame);

}  // namespace meter
