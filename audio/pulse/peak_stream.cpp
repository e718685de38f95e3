#include "audio/pulse/peak_stream.h"

#include "audio/pulse/pulse_library.h"
#include <pulse/rtclock.h>

#include <algorithm>
#include <cmath>

namespace audio::pulse {
namespace {

// A time event that marks a deadline as passed, so that a blocking iteration ends there.
class Deadline {
public:
    Deadline(pa_mainloop* loop, std::chrono::milliseconds timeout) : api_(libpulse().pa_mainloop_get_api(loop)) {
        timeval when{};
        libpulse().pa_timeval_add(libpulse().pa_gettimeofday(&when),
                                  static_cast<pa_usec_t>(timeout.count()) * PA_USEC_PER_MSEC);
        event_ = api_->time_new(api_, &when, &Deadline::expire, this);
    }
    ~Deadline() { api_->time_free(event_); }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    bool passed() const { return passed_; }

private:
    static void expire(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
        static_cast<Deadline*>(self)->passed_ = true;
    }

    pa_mainloop_api* api_;
    pa_time_event* event_ = nullptr;
    bool passed_ = false;
};

// Runs the mainloop on the calling thread until `done` holds; false when the deadline passes first.
template <typename Done>
bool runUntil(pa_mainloop* loop, const Deadline& deadline, Done done) {
    while (!done()) {
        if (deadline.passed() || libpulse().pa_mainloop_iterate(loop, 1, nullptr) < 0) return false;
    }
    return true;
}

bool contextFailed(pa_context* context) { return !PA_CONTEXT_IS_GOOD(libpulse().pa_context_get_state(context)); }

// Waits for an operation's reply; false when it cannot come (deadline, or the connection failed).
bool awaitReply(pa_mainloop* loop, const Deadline& deadline, pa_context* context, pa_operation* raw) {
    const OperationPtr op(raw);
    if (!op) return false;
    return runUntil(loop, deadline, [&] {
        return libpulse().pa_operation_get_state(op.get()) != PA_OPERATION_RUNNING || contextFailed(context);
    }) && !contextFailed(context);
}

struct ServerFacts {
    std::string name;
    std::string defaultSink;
};

struct SinkFacts {
    bool found = false;
    std::uint32_t index = PA_INVALID_INDEX;
    std::string monitorSource;
    pa_channel_map channelMap{};
    pa_sink_state_t state = PA_SINK_INVALID_STATE;
    pa_sink_flags_t flags{};
};

// An idle PulseAudio sink of dynamic latency that nobody asks a latency of renders as far ahead as
// it may: two seconds of silence for a null sink, its whole buffer for a sound card. That silence
// went to the monitor before the peak stream existed. A null sink keeps it when the stream lowers
// its latency and puts the first sound at its end, rewinding one fragment into what the monitor
// has sent already: a first sound of 10 ms is lost whole, and the stream gets nothing until the
// sink catches up. A sound card takes it all back at once, in a rewind the new stream has nothing
// to give back for, so the stream drops as much of what follows. Suspended while the stream is
// made, the sink starts afresh at the stream's latency. A sink already suspended does anyway, and
// one that plays is left alone. PipeWire renders one cycle at a time.
bool rendersAheadUnheard(const std::string& serverName, const SinkFacts& sink) {
    return serverName.find("PipeWire") == std::string::npos && sink.state == PA_SINK_IDLE &&
           (sink.flags & PA_SINK_DYNAMIC_LATENCY) != 0;
}

}  // namespace

bool PeakStream::open(pa_mainloop* loop, const std::string& server, std::chrono::milliseconds timeout) {
    const Deadline deadline(loop, timeout);

    context_.reset(libpulse().pa_context_new(libpulse().pa_mainloop_get_api(loop), "Ondravelt"));
    if (!context_) return false;
    libpulse().pa_context_set_state_callback(context_.get(), &PeakStream::onContextState, this);
    // No autospawn: with no server running the meter simply stays empty.
    if (libpulse().pa_context_connect(context_.get(), server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN,
                           nullptr) < 0) {
        return false;
    }
    pa_context* context = context_.get();
    if (!runUntil(loop, deadline,
                  [&] { return libpulse().pa_context_get_state(context) == PA_CONTEXT_READY || contextFailed(context); }) ||
        contextFailed(context)) {
        return false;
    }

    ServerFacts facts;
    const auto serverInfo = [](pa_context*, const pa_server_info* info, void* userdata) {
        auto* out = static_cast<ServerFacts*>(userdata);
        if (!info) return;
        if (info->server_name) out->name = info->server_name;
        if (info->default_sink_name) out->defaultSink = info->default_sink_name;
    };
    if (!awaitReply(loop, deadline, context, libpulse().pa_context_get_server_info(context, serverInfo, &facts))) {
        return false;
    }
    if (facts.defaultSink.empty()) return false;
    shape_ = streamShapeFor(facts.name);
    clock_ = PeakClock(shape_.peakRate);

    // Subscribed before the sink is looked up, so that no change of its state falls between the two.
    libpulse().pa_context_set_subscribe_callback(context, &PeakStream::onServerEvent, this);
    if (!awaitReply(loop, deadline, context,
                    libpulse().pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK, nullptr, nullptr)))
        return false;

    SinkFacts sink;
    const auto sinkInfo = [](pa_context*, const pa_sink_info* info, int, void* userdata) {
        auto* out = static_cast<SinkFacts*>(userdata);
        if (!info || out->found || !info->monitor_source_name) return;
        out->found = true;
        out->index = info->index;
        out->monitorSource = info->monitor_source_name;
        out->channelMap = info->channel_map;
        out->state = info->state;
        out->flags = info->flags;
    };
    if (!awaitReply(loop, deadline, context,
                    libpulse().pa_context_get_sink_info_by_name(context, facts.defaultSink.c_str(), sinkInfo, &sink)))
        return false;
    if (!sink.found || sink.channelMap.channels == 0) return false;
    sinkIndex_ = sink.index;

    // The sink's own channels: a mono peak stream would mix left and right into one value.
    pa_sample_spec format{};
    format.format = PA_SAMPLE_FLOAT32NE;
    format.rate = shape_.peakRate;
    format.channels = sink.channelMap.channels;
    channels_ = format.channels;
    listener_.channelsKnown(channels_);
    waiting_ = std::make_unique<PeakSchedule>(channels_);
    api_ = libpulse().pa_mainloop_get_api(loop);
    dueEvent_ = libpulse().pa_context_rttime_new(context, PA_USEC_INVALID, &PeakStream::onPeaksDue, this);
    if (!dueEvent_) return false;

    // PipeWire's pulse server before 1.5 takes no notice of DONT_INHIBIT_AUTO_SUSPEND below: a
    // passive node is how PipeWire says the same, and PulseAudio ignores the property.
    const PulseLibrary& pulse = libpulse();
    const std::unique_ptr<pa_proplist, decltype(pulse.pa_proplist_free)> properties(pulse.pa_proplist_new(),
                                                                                    pulse.pa_proplist_free);
    pulse.pa_proplist_sets(properties.get(), "node.passive", "true");
    stream_.reset(pulse.pa_stream_new_with_proplist(context, "Peak meter", &format, &sink.channelMap, properties.get()));
    if (!stream_) return false;
    pulse.pa_stream_set_state_callback(stream_.get(), &PeakStream::onStreamState, this);
    pulse.pa_stream_set_read_callback(stream_.get(), &PeakStream::onRead, this);

    pa_buffer_attr buffer{};
    buffer.maxlength = buffer.tlength = buffer.prebuf = buffer.minreq = static_cast<std::uint32_t>(-1);
    buffer.fragsize = static_cast<std::uint32_t>(shape_.framesPerFragment * pulse.pa_frame_size(&format));
    // DONT_MOVE: the meter stays on the device chosen at start-up. DONT_INHIBIT_AUTO_SUSPEND:
    // watching the output must not keep an idle sound card awake; a suspended sink sends nothing.
    // The stream is never stopped: a sound that starts reaches it from its first block. Its timing
    // (interpolated between the server's reports) says when the sink plays each peak.
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_PEAK_DETECT | PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE |
                                                PA_STREAM_DONT_INHIBIT_AUTO_SUSPEND);
    if (shape_.timed) {
        flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    }
    // The server carries out one client's requests in order: the sink is suspended before the
    // stream is made and resumed after. Both requests leave together, so that a meter that goes in
    // between does not leave the sink suspended.
    const bool restartSink = rendersAheadUnheard(facts.name, sink);
    const auto suspendSink = [&](bool suspend) {
        return pulse.pa_context_suspend_sink_by_index(context, sinkIndex_, suspend ? 1 : 0, nullptr, nullptr);
    };
    const OperationPtr suspended(restartSink ? suspendSink(true) : nullptr);
    const bool connected = pulse.pa_stream_connect_record(stream_.get(), sink.monitorSource.c_str(), &buffer, flags) >= 0;
    // Waited for, so that the sink runs again, at the stream's latency, once the meter is open.
    if (suspended) awaitReply(loop, deadline, context, suspendSink(false));
    if (!connected) return false;
    // Not waited for: PipeWire agrees a passive stream's format only once the sink runs, so in
    // silence it stays in creation until the first sound; it records from that sound's first block.
    // A refusal arrives as a failed state later, and reads fail from then on.
    for (int i = 0; i < 16 && pulse.pa_mainloop_iterate(loop, 0, nullptr) > 0; ++i) {
    }
    return PA_STREAM_IS_GOOD(pulse.pa_stream_get_state(stream_.get())) && !gone_;
}

PeakStream::~PeakStream() {
    // Before the stream and the context go: the mainloop outlives both.
    if (dueEvent_) api_->time_free(dueEvent_);
}

void PeakStream::onContextState(pa_context* context, void* self) {
    auto* peaks = static_cast<PeakStream*>(self);
    if (contextFailed(context) && !peaks->gone_) {
        peaks->gone_ = true;
        peaks->listener_.streamGone();
    }
}

void PeakStream::onStreamState(pa_stream* stream, void* self) {
    auto* peaks = static_cast<PeakStream*>(self);

    if (!PA_STREAM_IS_GOOD(libpulse().pa_stream_get_state(stream)) && !peaks->gone_) {
        peaks->gone_ = true;
        peaks->listener_.streamGone();
    }
}

void PeakStream::onRead(pa_stream* stream, std::size_t, void* self) {
    auto* peaks = static_cast<PeakStream*>(self);
    const std::size_t frameBytes = peaks->channels_ * sizeof(float);
    while (libpulse().pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (libpulse().pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
        // data is null for a hole in the stream: there is nothing to measure, only to count.
        if (data) {
            peaks->schedule(stream, static_cast<const float*>(data), bytes / frameBytes);
        } else {
            peaks->clock_.skip(bytes / frameBytes);
        }
        libpulse().pa_stream_drop(stream);
    }
    peaks->letOutDue();
}

void PeakStream::schedule(pa_stream* stream, const float* frames, std::size_t count) {
    // Where the sink plays now, in the stream's time; unknown until the first timing report.
    pa_usec_t time = 0;
    std::optional<Usec> playing;
    if (shape_.timed && libpulse().pa_stream_get_time(stream, &time) >= 0) playing = time;
    const pa_usec_t now = libpulse().pa_rtclock_now();
    float* peak = chunkPeaks_;
    for (std::size_t f = 0; f < count; ++f) {
        for (std::size_t c = 0; c < channels_; ++c) {
            const float v = std::fabs(frames[f * channels_ + c]);
            peak[c] = std::isfinite(v) ? std::min(v, 1.0f) : -1.0f;
        }
        waiting_->add(now + peakWait(clock_.next(), playing), peak);
    }
    quietWhenShown_ = false;
}

// Hands the listener what the sink plays by now, and arms the time event for the next peak.
void PeakStream::letOutDue() {
    if (waiting_->takeDue(libpulse().pa_rtclock_now(), chunkPeaks_)) listener_.peaksArrived(chunkPeaks_);
    libpulse().pa_context_rttime_restart(context_.get(), dueEvent_,
                                         waiting_->empty() ? PA_USEC_INVALID : waiting_->nextDue());
    if (waiting_->empty() && quietWhenShown_) {
        quietWhenShown_ = false;
        listener_.sinkWentQuiet();
    }
}

void PeakStream::onPeaksDue(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
    static_cast<PeakStream*>(self)->letOutDue();
}

void PeakStream::onServerEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index,
                               void* self) {
    auto* peaks = static_cast<PeakStream*>(self);
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK ||
        (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_CHANGE || index != peaks->sinkIndex_) {
        return;
    }
    pa_operation* op = libpulse().pa_context_get_sink_info_by_index(context, index, &PeakStream::onSinkInfo, self);
    if (op) {
        libpulse().pa_operation_unref(op);
    }
}

void PeakStream::onSinkInfo(pa_context*, const pa_sink_info* info, int, void* self) {
    if (info && (info->state == PA_SINK_IDLE || info->state == PA_SINK_SUSPENDED)) {
        // The peaks still waiting are of sound the sink plays before it falls quiet.
        auto* peaks = static_cast<PeakStream*>(self);
        peaks->quietWhenShown_ = true;
        peaks->letOutDue();
    }
}

}  // namespace audio::pulse
