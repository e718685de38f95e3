#include "audio/pulse/peak_hold.h"

namespace audio::pulse {

PeakHold::PeakHold(std::size_t channels) : pending_(new std::atomic<float>[channels]), last_(channels, 0.0f) {
    for (std::size_t i = 0; i < channels; ++i) pending_[i].store(kNothing, std::memory_order_relaxed);
}

void PeakHold::add(std::size_t channel, float peak) {
    std::atomic<float>& slot = pending_[channel];
    float seen = slot.load(std::memory_order_relaxed);
    while (peak > seen && !slot.compare_exchange_weak(seen, peak, std::memory_order_relaxed)) {
    }
}

float PeakHold::take(std::size_t channel) {
    const float peak = pending_[channel].exchange(kNothing, std::memory_order_relaxed);
    if (peak != kNothing) last_[channel] = peak;
    return last_[channel];
}

}  // namespace audio::pulse
