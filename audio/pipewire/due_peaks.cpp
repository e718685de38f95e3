/*
 * Moves slices from the ring through a schedule into one held value per channel, which reads
 * return. Times come in as nanoseconds, but the schedule works in microseconds.
 */
#include "audio/pipewire/due_peaks.h"

#include <algorithm>

namespace audio::pipewire {
namespace {

// A delivery may come this much after the previous one before the sound counts as stopped: the
// graph's cycles run at most 8192 frames apart by default, and scheduling adds some jitter.
constexpr std::uint64_t kShortestQuietNs = 100'000'000;

std::uint64_t toUsec(std::uint64_t ns) { return ns / 1000; }

}  // namespace

DuePeaks::DuePeaks(SliceRing& ring)
    : ring_(ring),
      channels_(ring.channels()),
      schedule_(ring.channels()),
      slice_(ring.channels()),
      due_(ring.channels()),
      last_(new std::atomic<float>[ring.channels()]) {
    for (std::size_t c = 0; c < channels_; ++c) last_[c].store(0.0f);
}

std::uint64_t DuePeaks::quietAfterNs(std::uint64_t cycleNs) {
    // Two cycles, but at least 100 ms: a 20 ms cycle gives 100 ms, a 170 ms cycle gives 340 ms.
    return std::max(kShortestQuietNs, 2 * cycleNs);
}

void DuePeaks::absorb() {
    std::uint64_t dueNs = 0;
    while (ring_.pop(dueNs, slice_.data())) schedule_.add(toUsec(dueNs), slice_.data());
}

void DuePeaks::read(std::uint64_t nowNs, std::uint64_t cycleNs, float* out) {
    absorb();

    // Needs absorb() first, or slices still in the ring would be missed.
    if (schedule_.takeDue(toUsec(nowNs), due_.data())) {
        lastDueNs_ = nowNs;
        for (std::size_t c = 0; c < channels_; ++c) {
            // A negative value leaves the channel at its previous peak.
            if (due_[c] >= 0.0f) last_[c].store(due_[c]);
        }
    } else if (schedule_.empty() && (lastDueNs_ == 0 || nowNs - lastDueNs_ > quietAfterNs(cycleNs))) {
        // Reached only with nothing waiting: a slice still to come due keeps the old values up.
        for (std::size_t c = 0; c < channels_; ++c) last_[c].store(0.0f);
    }
    for (std::size_t c = 0; c < channels_; ++c) out[c] = last_[c].load();
}

std::uint64_t DuePeaks::nextDifferentDueNs() const {
    std::vector<float> shown(channels_);
    for (std::size_t c = 0; c < channels_; ++c) shown[c] = last_[c].load();
    const PeakSchedule::Usec due = schedule_.nextDueDiffering(shown.data(), &DuePeaks::showsOtherwise);
    // 0 is the caller's sign for "none", so kNever must not be multiplied.
    return due == PeakSchedule::kNever ? 0 : due * 1000;
}

std::uint64_t DuePeaks::fallNs(std::uint64_t cycleNs) const {
    for (std::size_t c = 0; c < channels_; ++c) {
        // One nanosecond more because read() drops to 0 only when the elapsed time exceeds the
        // quiet time, not when it equals it.
        if (last_[c].load() != 0.0f) return lastDueNs_ + quietAfterNs(cycleNs) + 1;
    }
    return 0;
}

}  // namespace audio::pipewire
