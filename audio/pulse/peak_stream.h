// The peak stream: a PulseAudio record stream of peaks on the monitor of the default sink, set up
// and then fed by whoever runs the mainloop (see mainloop_turns.h for who that is when).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/timing/peak_schedule.h"
#include "audio/pulse/peak_wait.h"
#include "audio/pulse/pulse_objects.h"
#include "audio/pulse/stream_shape.h"

namespace audio::pulse {

// What the stream reports, always on the thread that runs the mainloop.
class PeakStreamListener {
public:
    virtual ~PeakStreamListener() = default;
    // Once, during set-up, before any peak arrives.
    virtual void channelsKnown(std::size_t channels) = 0;
    // The largest absolute sample per channel of what the sink plays now (`peaks` holds one per
    // channel; negative where a channel has none).
    virtual void peaksArrived(const float* peaks) = 0;
    // Nothing plays on the sink any more: it puts out silence, or nothing at all once suspended.
    virtual void sinkWentQuiet() = 0;
    // The server or the stream has gone; nothing more will arrive.
    virtual void streamGone() = 0;
};

class PeakStream {
public:
    explicit PeakStream(PeakStreamListener& listener) : listener_(listener) {}
    ~PeakStream();
    PeakStream(const PeakStream&) = delete;
    PeakStream& operator=(const PeakStream&) = delete;

    // Connects to `server` (empty: the default one), finds the default sink and starts recording
    // peaks of its monitor, in the sink's own channels, running `loop` on the calling thread until
    // the stream records or `timeout` passes. Fails when there is no server or no default sink.
    bool open(pa_mainloop* loop, const std::string& server, std::chrono::milliseconds timeout);

private:
    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onRead(pa_stream* stream, std::size_t bytes, void* self);
    static void onServerEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index,
                              void* self);
    static void onSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self);
    static void onPeaksDue(pa_mainloop_api* api, pa_time_event* event, const timeval* when, void* self);
    // Holds each peak of `frames` (interleaved, one value per channel) until the sink plays it.
    void schedule(pa_stream* stream, const float* frames, std::size_t count);
    void letOutDue();

    PeakStreamListener& listener_;
    ContextPtr context_;
    StreamPtr stream_;
    StreamShape shape_{100, 1, false};
    std::uint32_t sinkIndex_ = PA_INVALID_INDEX;
    std::size_t channels_ = 0;
    float chunkPeaks_[PA_CHANNELS_MAX] = {};
    std::unique_ptr<PeakSchedule> waiting_;
    pa_time_event* dueEvent_ = nullptr;  // armed for the first waiting peak
    pa_mainloop_api* api_ = nullptr;
    PeakClock clock_{100};               // the stream's peaks so far, holes included
    bool quietWhenShown_ = false;        // the sink went quiet; say so once the waiting peaks are out
    bool gone_ = false;
};

}  // namespace audio::pulse
