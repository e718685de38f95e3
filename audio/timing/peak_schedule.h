// Peaks that arrived before the sink plays them, kept in the order they are due, so that each is
// shown when it is heard rather than when the sound server sent it. PipeWire hands over the
// samples of a whole graph cycle at once, up to a cycle before the sink plays the first of them.
//
// One thread at a time (each level source says which); times are the monotonic clock's, in
// microseconds, and only ever compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace audio {

class PeakSchedule {
public:
    using Usec = std::uint64_t;
    static constexpr Usec kNever = UINT64_MAX;
    // Beyond this many waiting peaks (two seconds at 125 a second) the oldest are let out early
    // rather than any being lost: a timing gone wrong then costs timeliness, never a sound.
    static constexpr std::size_t kMostWaiting = 256;

    explicit PeakSchedule(std::size_t channels);

    // `peaks` holds one value per channel (negative: none for that channel). A peak due earlier
    // than one added before it goes out with that one: the order of the sound is kept.
    void add(Usec due, const float* peaks);
    // Per channel, the largest peak due by `now` (negative where none is), and whether any was.
    // What it gives is no longer waiting.
    bool takeDue(Usec now, float* out);
    // Takes everything, due or not, the same way.
    bool takeAll(float* out);
    // When the first waiting peak is due; kNever when none waits.
    Usec nextDue() const;
    // When the first waiting peak that `differs` from `shown` (one value per channel) on some
    // channel is due; kNever when none does.
    Usec nextDueDiffering(const float* shown, bool (*differs)(float peak, float shown)) const;
    bool empty() const { return count_ == 0; }

private:
    bool takeUpTo(Usec now, float* out);

    std::size_t channels_;
    std::vector<Usec> due_;      // a ring of kMostWaiting entries
    std::vector<float> peaks_;   // channels_ per entry
    std::size_t first_ = 0;
    std::size_t count_ = 0;
};

}  // namespace audio
