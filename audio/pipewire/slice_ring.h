// The slices' peaks on their way from PipeWire's real-time thread to the reading thread: a ring of
// fixed size made before the stream starts, one writer and one reader, no lock and no allocation
// on either side. A full ring refuses a slice and counts it; the writer never waits.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace audio::pipewire {

class SliceRing {
public:
    // Room for `capacity` slices (rounded up to a power of two) of `channels` peaks each.
    SliceRing(std::size_t capacity, std::size_t channels);

    std::size_t channels() const { return channels_; }

    // Writer only. `peaks` holds channels() values (negative: none for that channel).
    bool push(std::uint64_t dueNs, const float* peaks);
    // Reader only: the oldest slice into `dueNs` and `peaks`; false when none waits.
    bool pop(std::uint64_t& dueNs, float* peaks);

    // Slices refused because the reader had not taken the ring's worth before them.
    std::uint64_t dropped() const { return dropped_.load(); }

private:
    static_assert(std::atomic<std::size_t>::is_always_lock_free, "the real-time side must never wait");

    std::size_t mask_;
    std::size_t channels_;
    std::unique_ptr<std::uint64_t[]> due_;
    std::unique_ptr<float[]> peaks_;
    // Ever-growing counts; the slot is the count masked. Each written by one side only.
    alignas(64) std::atomic<std::size_t> written_{0};
    alignas(64) std::atomic<std::size_t> read_{0};
    std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace audio::pipewire
