/*
 * Passes slices between two threads through two counters: push() fills a slot and then publishes
 * it, pop() copies it out and then frees it.
 */
#include "audio/pipewire/slice_ring.h"

#include <algorithm>

namespace audio::pipewire {
namespace {

std::size_t powerOfTwoAtLeast(std::size_t n) {
    std::size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

}  // namespace

// A capacity of 100 gives 128 slots and a mask of 127.
SliceRing::SliceRing(std::size_t capacity, std::size_t channels)
    : mask_(powerOfTwoAtLeast(std::max<std::size_t>(capacity, 1)) - 1),
      channels_(channels),
      due_(new std::uint64_t[mask_ + 1]()),
      peaks_(new float[(mask_ + 1) * std::max<std::size_t>(channels, 1)]()) {}

bool SliceRing::push(std::uint64_t dueNs, const float* peaks) {
    const std::size_t w = written_.load(std::memory_order_relaxed);
    // The unsigned difference is the number of slices waiting, and stays right even when the
    // counts wrap.
    if (w - read_.load(std::memory_order_acquire) > mask_) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    const std::size_t slot = w & mask_;
    due_[slot] = dueNs;
    std::copy(peaks, peaks + channels_, peaks_.get() + slot * channels_);
    // Released after the slot is filled, so a reader that acquires this count sees the whole
    // slice.
    written_.store(w + 1, std::memory_order_release);
    return true;
}

bool SliceRing::pop(std::uint64_t& dueNs, float* peaks) {
    const std::size_t r = read_.load(std::memory_order_relaxed);
    if (r == written_.load(std::memory_order_acquire)) return false;
    const std::size_t slot = r & mask_;
    dueNs = due_[slot];
    std::copy(peaks_.get() + slot * channels_, peaks_.get() + (slot + 1) * channels_, peaks);
    // Only now may push() reuse the slot; any earlier and it could overwrite peaks still being
    // copied.
    read_.store(r + 1, std::memory_order_release);
    return true;
}

}  // namespace audio::pipewire
