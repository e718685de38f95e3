/*
 * Keeps waiting peaks in a ring: first_ is the oldest entry and count_ says how many follow from
 * there. add() writes behind the newest, while both take calls drain from the oldest, folding what
 * they pass into one maximum per channel. The vectors are sized once, so adding never allocates.
 */
#include "audio/timing/peak_schedule.h"

#include <algorithm>

namespace audio {

PeakSchedule::PeakSchedule(std::size_t channels)
    : channels_(channels), due_(kMostWaiting), peaks_(kMostWaiting * channels) {}

void PeakSchedule::add(Usec due, const float* peaks) {
    if (count_ == kMostWaiting) {
        // Full: the oldest gives its peaks to the next one and makes room.
        const std::size_t next = (first_ + 1) % kMostWaiting;
        for (std::size_t c = 0; c < channels_; ++c) {
            float& into = peaks_[next * channels_ + c];
            into = std::max(into, peaks_[first_ * channels_ + c]);
        }
        // The merged entry takes the older time: entries due at 100 and 108 both go out at 100, so
        // neither is late.
        due_[next] = due_[first_];
        first_ = next;
        --count_;
    }
    // Wraps round the ring: first_ 250 with 10 waiting gives slot 4.
    const std::size_t at = (first_ + count_) % kMostWaiting;
    due_[at] = due;
    std::copy(peaks, peaks + channels_, peaks_.begin() + static_cast<std::ptrdiff_t>(at * channels_));
    ++count_;
}

bool PeakSchedule::takeDue(Usec now, float* out) { return takeUpTo(now, out); }

bool PeakSchedule::takeAll(float* out) { return takeUpTo(kNever, out); }

PeakSchedule::Usec PeakSchedule::nextDue() const { return count_ == 0 ? kNever : due_[first_]; }

PeakSchedule::Usec PeakSchedule::nextDueDiffering(const float* shown, bool (*differs)(float, float)) const {
    for (std::size_t i = 0; i < count_; ++i) {
        const std::size_t at = (first_ + i) % kMostWaiting;
        for (std::size_t c = 0; c < channels_; ++c) {
            const float peak = peaks_[at * channels_ + c];
            if (peak >= 0.0f && differs(peak, shown[c])) return due_[at];
        }
    }
    return kNever;
}

// In the order they were added: a peak never goes before one that came earlier in the stream.
bool PeakSchedule::takeUpTo(Usec now, float* out) {
    std::fill(out, out + channels_, -1.0f);
    bool any = false;
    // Only the oldest entry is tested: with dues 20 then 10, nothing leaves at 15, and both leave
    // at 20.
    while (count_ > 0 && due_[first_] <= now) {
        for (std::size_t c = 0; c < channels_; ++c) out[c] = std::max(out[c], peaks_[first_ * channels_ + c]);
        first_ = (first_ + 1) % kMostWaiting;
        --count_;
        any = true;
    }
    return any;
}

}  // namespace audio
