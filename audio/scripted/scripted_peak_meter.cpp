/*
 * Plays queued readings back to whoever polls the meter and logs the calls it accepts. A served
 * reading moves from readings_ into last_, which answers later reads once the queue is empty and
 * is also what the next queued reading is compared with before a wake.
 */
#include "audio/scripted/scripted_peak_meter.h"

#include <algorithm>

namespace audio {

void ScriptedPeakMeter::pushReading(std::vector<float> peaks) {
    readings_.push_back(std::move(peaks));
    wakeIfChanged();
}

bool ScriptedPeakMeter::notifyOnChange(std::function<void()> wake) {
    if (!offersNotices_) return false;
    calls_.push_back(wake ? "notifyOnChange" : "notifyOnChange(cancel)");
    wake_ = std::move(wake);
    wakeIfChanged();
    return true;
}

void ScriptedPeakMeter::wakeIfChanged() {
    if (!wake_ || readings_.empty() || readings_.front() == last_) return;
    // The callback leaves wake_ before it runs, so each notice fires once, and a callback that
    // calls notifyOnChange again keeps its new registration.
    const std::function<void()> wake = std::move(wake_);
    wake_ = nullptr;
    wake();
}

Status ScriptedPeakMeter::GetMeteringChannelCount(std::uint32_t* count) {
    calls_.push_back("GetMeteringChannelCount");
    if (failCount_) return kFail;
    *count = channels_;
    return kOk;
}

Status ScriptedPeakMeter::GetChannelsPeakValues(std::uint32_t count, float* peaks) {
    calls_.push_back("GetChannelsPeakValues");
    requested_.push_back(count);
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
