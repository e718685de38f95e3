// Hands peaks from the sound server's thread to the UI thread without locks: a read gives, per
// channel, the largest peak that arrived since the previous read, or the previous read's value
// when none arrived, so ticks that fall between two fragments keep the needle where it was.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace audio::pulse {

class PeakHold {
public:
    explicit PeakHold(std::size_t channels);

    std::size_t channels() const { return last_.size(); }

    // Any one thread may add; `peak` must not be negative.
    void add(std::size_t channel, float peak);
    // Only one thread may take.
    float take(std::size_t channel);

private:
    static_assert(std::atomic<float>::is_always_lock_free, "the sound server thread must never wait for the UI thread");
    static constexpr float kNothing = -1.0f;

    std::unique_ptr<std::atomic<float>[]> pending_;  // kNothing: no peak since the last take
    std::vector<float> last_;
};

}  // namespace audio::pulse
