#include "meter/meter_tick.h"

#include <algorithm>
#include <cmath>

namespace meter {

float* PeakBuffer::prepare(std::uint32_t count) {
    if (count > values_.size()) values_.resize(count);
    std::fill(values_.begin(), values_.begin() + std::max<std::size_t>(count, 2), 0.0f);
    return values_.data();
}

std::optional<long double> levelFromPeak(float peak) {
    const long double scaled = static_cast<long double>(peak) * 100.0L;
    // 2^63: the first value a 64-bit integer cannot hold.
    constexpr long double kLimit = 9223372036854775808.0L;
    if (!(std::fabs(scaled) < kLimit)) return std::nullopt;
    // rint, not nearbyint: the same value without the costly save of the floating-point state.
    return std::rint(scaled);
}

bool runMeterTick(audio::PeakMeter* peakMeter, PeakBuffer& peakBuf, const DrawFrame& drawFrame) {
    if (peakMeter == nullptr) return false;

    // Status codes are not looked at: a failed call leaves its output as it was, which is zero here.
    std::uint32_t count = 0;
    peakMeter->GetMeteringChannelCount(&count);
    if (count > kMaxChannels) return false;

    float* peaks = peakBuf.prepare(count);
    peakMeter->GetChannelsPeakValues(count, peaks);

    const std::optional<long double> left = levelFromPeak(peaks[0]);
    const std::optional<long double> right = levelFromPeak(peaks[1]);
    if (!left || !right) return false;

    drawFrame(*left, *right);
    return true;
}

bool StillTicks::count(bool still) {
    // Held at the limit: a meter that cannot wake the ticks keeps the dial still for as long as it runs.
    ticks_ = still ? std::min(ticks_ + 1, kStillTicksBeforeSleep) : 0;
    return ticks_ >= kStillTicksBeforeSleep;
}

}  // namespace meter
