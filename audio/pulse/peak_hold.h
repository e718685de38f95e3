// Per channel, the largest peak that arrived since the previous read, or the previous read's value
// when none arrived, so ticks that fall between two fragments keep the needle where it was. Peaks
// are added by whichever thread runs the mainloop (mainloop_turns.h): the reading thread itself
// while the dial ticks, the watcher while it sleeps. The mainloop changes hands under a mutex; the
// slots here are atomics, so the watcher never waits for the reading thread to add a peak.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

namespace audio::pulse {

class PeakHold {
public:
    explicit PeakHold(std::size_t channels);

    std::size_t channels() const { return channels_; }

    // One thread at a time may add and fall silent; `peak` must not be negative.
    void add(std::size_t channel, float peak);
    // Nothing more will arrive for a while and the output is silent: once what arrived has been
    // read, reads give 0 rather than the last peak. The next add ends it.
    void fallSilent();

    // Only one thread may take.
    float take(std::size_t channel);

    // Any thread: whether a take now would give another value than the previous take gave on some
    // channel.
    bool changed() const;

private:
    static_assert(std::atomic<float>::is_always_lock_free, "the sound server thread must never wait for the UI thread");
    static constexpr float kNothing = -1.0f;

    struct Channel {
        std::atomic<float> pending{kNothing};  // kNothing: no peak since the last take
        std::atomic<float> last{0.0f};         // what the last take gave
        std::atomic<bool> silent{false};       // reads fall to 0 once pending is taken
    };

    std::size_t channels_;
    std::unique_ptr<Channel[]> slots_;
};

}  // namespace audio::pulse
