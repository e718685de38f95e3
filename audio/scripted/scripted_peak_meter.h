// A level source that plays back what a test or a benchmark scripted: a channel count and a queue
// of readings, calls that fail on demand, and a record of every call.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "audio/peak_meter.h"

namespace audio {

class ScriptedPeakMeter : public PeakMeter {
public:
    explicit ScriptedPeakMeter(std::uint32_t channels = 2) : channels_(channels) {}

    void setChannelCount(std::uint32_t channels) { channels_ = channels; }
    // Readings are served one per GetChannelsPeakValues call; the last one repeats when the queue
    // runs dry. A reading shorter than the channel count fills only its own values.
    void pushReading(std::vector<float> peaks);
    void failChannelCount(bool fail) { failCount_ = fail; }
    void failPeakValues(bool fail) { failPeaks_ = fail; }
    // Whether the meter offers change notices; when it does, a pushed reading that differs from
    // the last one served wakes the waiting caller.
    void offerChangeNotices(bool offer) { offersNotices_ = offer; }
    bool waiting() const { return static_cast<bool>(wake_); }

    Status GetMeteringChannelCount(std::uint32_t* count) override;
    Status GetChannelsPeakValues(std::uint32_t count, float* peaks) override;
    bool notifyOnChange(std::function<void()> wake) override;

    const std::vector<std::string>& calls() const { return calls_; }
    // The count each GetChannelsPeakValues call was given.
    const std::vector<std::uint32_t>& requestedCounts() const { return requested_; }

private:
    void wakeIfChanged();

    std::uint32_t channels_;
    std::deque<std::vector<float>> readings_;
    std::vector<float> last_;
    bool failCount_ = false;
    bool failPeaks_ = false;
    bool offersNotices_ = false;
    std::function<void()> wake_;
    std::vector<std::string> calls_;
    std::vector<std::uint32_t> requested_;
};

}  // namespace audio
