/*
 * Passes peaks between threads without a lock: add raises a pending maximum per channel, take
 * swaps it out and remembers it, and changed compares the two without consuming anything.
 */
#include "audio/pulse/peak_hold.h"

namespace audio::pulse {

PeakHold::PeakHold(std::size_t channels) : channels_(channels), slots_(new Channel[channels]) {}

void PeakHold::add(std::size_t channel, float peak) {
    Channel& slot = slots_[channel];
    float seen = slot.pending.load();
    // A failed exchange reloads seen, so a larger peak is never overwritten by a smaller one.
    while (peak > seen && !slot.pending.compare_exchange_weak(seen, peak)) {
    }
    slot.silent.store(false);
}

void PeakHold::fallSilent() {
    for (std::size_t c = 0; c < channels_; ++c) slots_[c].silent.store(true);
}

float PeakHold::take(std::size_t channel) {
    Channel& slot = slots_[channel];
    const float peak = slot.pending.exchange(kNothing);
    if (peak != kNothing) {
        // Leaves silent set: after add(0.4) and fallSilent, the first take gives 0.4, the next 0.
        slot.last.store(peak);
    } else if (slot.silent.exchange(false)) {
        slot.last.store(0.0f);
    }
    return slot.last.load();
}

bool PeakHold::changed() const {
    for (std::size_t c = 0; c < channels_; ++c) {
        const Channel& slot = slots_[c];
        const float last = slot.last.load();
        const float peak = slot.pending.load();
        if (peak != kNothing && peak != last) return true;
        if (slot.silent.load() && last != 0.0f) return true;
    }
    return false;
}

}  // namespace audio::pulse
