// The reading side of the level source: takes the slices off the ring, holds each until it is due
// and hands the tick, per channel, the largest peak that came due since its previous read. A read
// between two slices keeps the previous value; once nothing has come due for a while (the sink
// suspended, was removed, or the server went away), reads give 0. Reading thread only, but for
// the values of the last read, which any thread may look at.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/pipewire/slice_ring.h"
#include "audio/timing/peak_schedule.h"

namespace audio::pipewire {

class DuePeaks {
public:
    explicit DuePeaks(SliceRing& ring);

    std::size_t channels() const { return channels_; }

    // Takes what the ring holds into the schedule.
    void absorb();
    // The values for a read at `nowNs`; `cycleNs` is the graph cycle now, which sets how long a
    // silence between two deliveries is only a gap.
    void read(std::uint64_t nowNs, std::uint64_t cycleNs, float* out);

    // Any thread: what the last read gave on a channel.
    float lastRead(std::size_t channel) const { return last_[channel].load(); }

    // Whether the dial shows `peak` otherwise than `shown`: it shows whole percentages. Cheap and
    // safe on the real-time thread. A steady tone's slices differ in the last digits (a 440 Hz
    // sine's largest sample in 10 ms depends on where the slice starts); waking a sleeping dial
    // for that draws nothing new.
    static bool showsOtherwise(float peak, float shown) {
        return std::nearbyint(peak * 100.0f) != std::nearbyint(shown * 100.0f);
    }

    // For a dial about to sleep, when a read would next give something else if no slice came in
    // meanwhile: a waiting slice that differs from what the last read gave comes due (0: none
    // does), and the fall to 0 once nothing has come due for a while (0: at rest already). A
    // slice that comes in later moves the fall on by as much: quietAfterNs.
    std::uint64_t nextDifferentDueNs() const;
    std::uint64_t fallNs(std::uint64_t cycleNs) const;
    static std::uint64_t quietAfterNs(std::uint64_t cycleNs);

private:
    SliceRing& ring_;
    std::size_t channels_;
    PeakSchedule schedule_;
    std::vector<float> slice_;
    std::vector<float> due_;
    std::unique_ptr<std::atomic<float>[]> last_;
    std::uint64_t lastDueNs_ = 0;  // when the latest slice taken came due; 0: none yet
};

}  // namespace audio::pipewire
