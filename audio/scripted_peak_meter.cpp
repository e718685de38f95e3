/*
 * Serves queued readings one per successful peak read, repeats the last one from last_ when the
 * queue is empty, and logs each call before it can fail.
 */
#include "audio/scripted_peak_meter.h"

#include <algorithm>

namespace audio {

Status ScriptedPeakMeter::GetMeteringChannelCount(std::uint32_t* count) {
    calls_.push_back("GetMeteringChannelCount");
    if (failCount_) return kFail;
    *count = channels_;
    return kOk;
}

Status ScriptedPeakMeter::GetChannelsPeakValues(std::uint32_t count, float* peaks) {
    calls_.push_back("GetChannelsPeakValues");
    requested_.push_back(count);
    // Failing before the queue is touched leaves the reading for the next successful call.
    if (failPeaks_ || count != channels_) return kFail;
    if (!readings_.empty()) {
        last_ = std::move(readings_.front());
        readings_.pop_front();
    }
    const std::size_t n = std::min<std::size_t>(count, last_.size());
    std::copy_n(last_.begin(), n, peaks);
    return kOk;
}

}  // namespace audio
