// The capture of a sink's monitor: a passive native stream that asks for no latency, rate or
// quantum, so the graph runs as it would without it, and gets every cycle's samples as the sink
// consumed them. Its process callback runs on PipeWire's real-time thread (control_loop.h).
#pragma once

#include <pipewire/stream.h>
#include <spa/node/io.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audio/pipewire/slice_ring.h"
#include "audio/pipewire/slice_timing.h"

namespace audio::pipewire {

// Tells the control thread, from the real-time thread, that the dial should wake.
class DialWaker {
public:
    virtual ~DialWaker() = default;
    // Real-time thread: a slice due at `dueNs` with `peaks` (one per ring channel, negative where
    // none) is in the ring; wakes a sleeping dial that shows something else. No lock, no
    // allocation.
    virtual void peaksWritten(std::uint64_t dueNs, const float* peaks) = 0;
};

struct CaptureTarget {
    std::string sinkName;
    std::uint32_t sinkNodeId = 0;
    std::vector<std::uint32_t> positions;  // the sink's channels (SPA_AUDIO_CHANNEL_*), in its order
};

class MonitorCapture {
public:
    // With the control loop's lock held, as for every call below.
    // `cycleNs` receives the length of the graph's cycle as last seen (any thread may read it).
    // `ended` is called on the control thread when the stream ends for good.
    MonitorCapture(pw_core* core, CaptureTarget target, SliceRing& ring, DialWaker& waker,
                   std::atomic<std::uint64_t>& cycleNs, std::function<void()> ended);
    ~MonitorCapture();
    MonitorCapture(const MonitorCapture&) = delete;
    MonitorCapture& operator=(const MonitorCapture&) = delete;

    bool connect();
    // The stream has ended for good (its sink went, or the server refused it).
    bool ended() const { return ended_; }

private:
    static const pw_stream_events& events();
    static void onProcess(void* self);
    static void onParamChanged(void* self, std::uint32_t id, const spa_pod* param);
    static void onIoChanged(void* self, std::uint32_t id, void* area, std::uint32_t size);
    static void onStateChanged(void* self, pw_stream_state old, pw_stream_state state, const char* error);
    void measure(const float* samples, std::size_t frames, std::size_t stride, bool silent);

    static constexpr std::size_t kMostSlices = 64;  // 640 ms of sound in one cycle

    CaptureTarget target_;
    SliceRing& ring_;
    DialWaker& waker_;
    pw_stream* stream_ = nullptr;
    spa_hook listener_{};
    bool ended_ = false;
    std::function<void()> onEnded_;

    // Written on the control thread, read on the real-time one.
    std::atomic<std::uint32_t> rate_{0};
    std::atomic<std::uint32_t> channels_{0};
    std::atomic<spa_io_position*> position_{nullptr};
    std::atomic<std::uint64_t>& cycleNs_;

    // Real-time thread only; made before the stream starts.
    Slice slices_[kMostSlices]{};
    std::vector<float> peaks_;
    bool threadNamed_ = false;
};

}  // namespace audio::pipewire
