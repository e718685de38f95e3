// The peak stream runs on a plain pa_mainloop that two threads take turns at. While the dial ticks,
// the reading thread runs it itself, without blocking, at each read: what the server sent since the
// previous tick is handled then, and no thread wakes up for it in between. While the dial sleeps,
// a thread of ours runs it and wakes the dial when the levels change. Whoever runs the mainloop
// holds loopMutex_, except while it waits in poll.
#include "audio/pulse/pulse_peak_meter.h"

#include <pulse/pulseaudio.h>

#include <poll.h>
#include <pthread.h>

#include <condition_variable>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/pulse/peak_hold.h"

namespace audio::pulse {
namespace {

struct MainloopDeleter {
    void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
// Contexts and streams are released once the mainloop's thread has ended.
struct ContextDeleter {
    void operator()(pa_context* context) const {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};
struct StreamDeleter {
    void operator()(pa_stream* stream) const {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
};
struct OperationDeleter {
    void operator()(pa_operation* op) const {
        if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
        pa_operation_unref(op);
    }
};
using Operation = std::unique_ptr<pa_operation, OperationDeleter>;

// A time event that ends a blocking iteration at the deadline.
class Deadline {
public:
    Deadline(pa_mainloop* loop, std::chrono::milliseconds timeout) : loop_(loop) {
        timeval when{};
        pa_timeval_add(pa_gettimeofday(&when), static_cast<pa_usec_t>(timeout.count()) * PA_USEC_PER_MSEC);
        pa_mainloop_api* api = pa_mainloop_get_api(loop_);
        event_ = api->time_new(api, &when, &Deadline::expire, this);
    }
    ~Deadline() {
        pa_mainloop_api* api = pa_mainloop_get_api(loop_);
        api->time_free(event_);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    bool passed() const { return passed_; }

private:
    static void expire(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
        static_cast<Deadline*>(self)->passed_ = true;
    }

    pa_mainloop* loop_;
    pa_time_event* event_ = nullptr;
    bool passed_ = false;
};

struct SinkFacts {
    bool found = false;
    std::uint32_t index = PA_INVALID_INDEX;
    pa_sink_state_t state = PA_SINK_INVALID_STATE;
    std::string monitorSource;
    pa_channel_map channelMap{};
};

class PulsePeakMeter final : public PeakMeter {
public:
    PulsePeakMeter() = default;
    ~PulsePeakMeter() override {
        if (thread_.joinable()) {
            {
                const std::lock_guard<std::mutex> lock(loopMutex_);
                quit_ = true;
                pa_mainloop_wakeup(loop_.get());
                turnChanged_.notify_all();
            }
            thread_.join();
        }
        stream_.reset();
        context_.reset();
        // loop_ is freed last, when the members go.
    }
    PulsePeakMeter(const PulsePeakMeter&) = delete;
    PulsePeakMeter& operator=(const PulsePeakMeter&) = delete;

    bool open(const PeakStreamSettings& settings);

    Status GetMeteringChannelCount(std::uint32_t* count) override {
        if (!count || isGone()) return kFail;
        *count = static_cast<std::uint32_t>(hold_->channels());
        return kOk;
    }

    Status GetChannelsPeakValues(std::uint32_t count, float* peaks) override {
        if (!peaks || isGone() || count != hold_->channels()) return kFail;
        runHere();
        for (std::uint32_t i = 0; i < count; ++i) peaks[i] = hold_->take(i);
        return kOk;
    }

    bool notifyOnChange(std::function<void()> wake) override {
        const bool arming = static_cast<bool>(wake);
        // Our thread watches from now on; a read takes the mainloop back.
        if (arming) handOver();
        const std::lock_guard<std::mutex> lock(wakeMutex_);
        wake_ = std::move(wake);
        armed_.store(arming);
        // All sequentially consistent, armed_ and the peaks alike: either the mainloop's thread sees
        // armed_ after adding a peak, or this thread sees the peak after arming.
        if (arming && somethingNew() && armed_.exchange(false)) wake_();
        return true;
    }

private:
    // Connects and starts the stream on the calling thread, before our thread exists.
    bool setUp(const PeakStreamSettings& settings);
    // Runs the mainloop on the calling thread until `done` holds or the deadline passes.
    template <typename Done>
    bool waitFor(const Deadline& deadline, Done done) {
        while (!done()) {
            if (deadline.passed() || pa_mainloop_iterate(loop_.get(), 1, nullptr) < 0) return false;
        }
        return true;
    }

    // The mainloop's poll: lets go of loopMutex_ while it waits.
    static int unlockedPoll(pollfd* fds, unsigned long count, int timeoutMs, void* self);
    // Our thread: runs the mainloop while it is its turn.
    void watch();
    // The reading thread: takes the mainloop back from our thread if it has it, and handles what
    // has arrived, without waiting for more.
    void runHere();
    // Gives the mainloop to our thread.
    void handOver();
    bool contextSettled() const {
        const pa_context_state_t s = pa_context_get_state(context_.get());
        return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
    }
    bool streamSettled() const {
        const pa_stream_state_t s = pa_stream_get_state(stream_.get());
        return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
    }
    bool finished(const Operation& op) const {
        return pa_operation_get_state(op.get()) != PA_OPERATION_RUNNING || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_.get()));
    }

    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onRead(pa_stream* stream, std::size_t bytes, void* self);
    static void onServerEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* self);
    static void onSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self);

    // Reads fail once the server or the stream is gone; the UI thread notes that it has seen so.
    bool isGone() {
        if (!gone_.load()) return false;
        goneSeen_.store(true);
        return true;
    }
    bool somethingNew() const { return hold_->changed() || (gone_.load() && !goneSeen_.load()); }
    // Whoever runs the mainloop: wakes a waiting UI thread if a read would now give something new.
    void wakeIfSomethingNew();
    // Whoever runs the mainloop: stops the stream while nothing plays on the sink, and starts it
    // again.
    void followSinkState(pa_sink_state_t state);

    std::unique_ptr<pa_mainloop, MainloopDeleter> loop_;
    std::mutex loopMutex_;
    std::condition_variable turnChanged_;
    std::thread thread_;
    bool watching_ = true;  // our thread's turn; with loopMutex_
    bool watcherIdle_ = false;  // our thread is out of the mainloop, waiting for its turn
    bool quit_ = false;  // with loopMutex_
    std::unique_ptr<pa_context, ContextDeleter> context_;
    std::unique_ptr<pa_stream, StreamDeleter> stream_;
    std::unique_ptr<PeakHold> hold_;
    std::vector<float> chunkPeaks_;  // used by whoever runs the mainloop
    std::atomic<bool> gone_{false};
    std::atomic<bool> goneSeen_{false};

    std::uint32_t sinkIndex_ = PA_INVALID_INDEX;  // set before the subscription can use it
    bool corked_ = false;                         // used by whoever runs the mainloop

    std::mutex wakeMutex_;  // held while wake_ changes or is called
    std::function<void()> wake_;
    std::atomic<bool> armed_{false};
};

void PulsePeakMeter::wakeIfSomethingNew() {
    if (!armed_.load()) return;
    if (!somethingNew()) return;
    const std::lock_guard<std::mutex> lock(wakeMutex_);
    if (armed_.exchange(false) && wake_) wake_();
}

void PulsePeakMeter::followSinkState(pa_sink_state_t state) {
    if (!stream_) return;
    // With no stream playing on it, a sink puts out digital silence: the server need not send us
    // fragments of zeros, 25 times a second, for as long as the machine is quiet.
    const bool quiet = state == PA_SINK_IDLE || state == PA_SINK_SUSPENDED;
    if (quiet == corked_) return;
    corked_ = quiet;
    if (pa_operation* op = pa_stream_cork(stream_.get(), quiet ? 1 : 0, nullptr, nullptr)) pa_operation_unref(op);
    if (quiet) {
        // What the last fragments held is over: the needles go to rest rather than stay up.
        hold_->fallSilent();
        wakeIfSomethingNew();
    }
}

void PulsePeakMeter::onServerEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index,
                                   void* self) {
    auto* meter = static_cast<PulsePeakMeter*>(self);
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK ||
        (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_CHANGE || index != meter->sinkIndex_) {
        return;
    }
    if (pa_operation* op = pa_context_get_sink_info_by_index(context, index, &PulsePeakMeter::onSinkInfo, self)) {
        pa_operation_unref(op);
    }
}

void PulsePeakMeter::onSinkInfo(pa_context*, const pa_sink_info* info, int, void* self) {
    if (info) static_cast<PulsePeakMeter*>(self)->followSinkState(info->state);
}

void PulsePeakMeter::onContextState(pa_context* context, void* self) {
    auto* meter = static_cast<PulsePeakMeter*>(self);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
        meter->gone_.store(true);
        meter->wakeIfSomethingNew();
    }
}

void PulsePeakMeter::onStreamState(pa_stream* stream, void* self) {
    auto* meter = static_cast<PulsePeakMeter*>(self);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
        meter->gone_.store(true);
        meter->wakeIfSomethingNew();
    }
}

void PulsePeakMeter::onRead(pa_stream* stream, std::size_t, void* self) {
    auto* meter = static_cast<PulsePeakMeter*>(self);
    const std::size_t channels = meter->hold_->channels();
    std::vector<float>& peaks = meter->chunkPeaks_;
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
        // data is null for a hole in the stream: there is nothing to measure, only to drop. Nor is
        // there in what was under way when the stream was stopped for a silent sink.
        if (data && !meter->corked_) {
            std::fill(peaks.begin(), peaks.end(), -1.0f);
            const auto* samples = static_cast<const float*>(data);
            const std::size_t count = bytes / sizeof(float) / channels * channels;
            for (std::size_t i = 0; i < count; ++i) {
                const float v = std::fabs(samples[i]);
                float& peak = peaks[i % channels];
                if (std::isfinite(v) && v > peak) peak = v;
            }
            for (std::size_t c = 0; c < channels; ++c) {
                if (peaks[c] >= 0.0f) meter->hold_->add(c, std::min(peaks[c], 1.0f));
            }
        }
        pa_stream_drop(stream);
    }
    meter->wakeIfSomethingNew();
}

int PulsePeakMeter::unlockedPoll(pollfd* fds, unsigned long count, int timeoutMs, void* self) {
    auto* meter = static_cast<PulsePeakMeter*>(self);
    meter->loopMutex_.unlock();
    const int ready = ::poll(fds, count, timeoutMs);
    meter->loopMutex_.lock();
    return ready;
}

void PulsePeakMeter::watch() {
    pthread_setname_np(pthread_self(), "peak meter");
    std::unique_lock<std::mutex> lock(loopMutex_);
    while (!quit_) {
        if (!watching_) {
            watcherIdle_ = true;
            turnChanged_.notify_all();
            turnChanged_.wait(lock, [this] { return quit_ || watching_; });
            watcherIdle_ = false;
            continue;
        }
        if (pa_mainloop_iterate(loop_.get(), 1, nullptr) < 0) break;
    }
    watcherIdle_ = true;
    turnChanged_.notify_all();
}

void PulsePeakMeter::runHere() {
    std::unique_lock<std::mutex> lock(loopMutex_);
    if (watching_) {
        watching_ = false;
        pa_mainloop_wakeup(loop_.get());  // out of its poll
        turnChanged_.wait(lock, [this] { return watcherIdle_; });
    }
    // Everything that is there, but a bounded amount: a flood must not hold up the tick.
    for (int i = 0; i < 64 && pa_mainloop_iterate(loop_.get(), 0, nullptr) > 0; ++i) {
    }
}

void PulsePeakMeter::handOver() {
    const std::lock_guard<std::mutex> lock(loopMutex_);
    if (watching_) return;
    watching_ = true;
    turnChanged_.notify_all();
}

bool PulsePeakMeter::open(const PeakStreamSettings& settings) {
    loop_.reset(pa_mainloop_new());
    if (!loop_) return false;
    pa_mainloop_set_poll_func(loop_.get(), &PulsePeakMeter::unlockedPoll, this);
    if (!setUp(settings)) return false;
    // Our thread watches until the first read.
    thread_ = std::thread([this] { watch(); });
    return true;
}

bool PulsePeakMeter::setUp(const PeakStreamSettings& settings) {
    const std::lock_guard<std::mutex> lock(loopMutex_);
    const Deadline deadline(loop_.get(), settings.timeout);

    context_.reset(pa_context_new(pa_mainloop_get_api(loop_.get()), "Ondravelt"));
    if (!context_) return false;
    pa_context_set_state_callback(context_.get(), &PulsePeakMeter::onContextState, this);
    // No autospawn: with no server running the meter simply stays empty.
    if (pa_context_connect(context_.get(), settings.server.empty() ? nullptr : settings.server.c_str(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return false;
    }
    if (!waitFor(deadline, [this] { return contextSettled(); }) ||
        pa_context_get_state(context_.get()) != PA_CONTEXT_READY) {
        return false;
    }

    std::string defaultSink;
    {
        Operation op(pa_context_get_server_info(
            context_.get(),
            [](pa_context*, const pa_server_info* info, void* sink) {
                if (info && info->default_sink_name) *static_cast<std::string*>(sink) = info->default_sink_name;
            },
            &defaultSink));
        if (!op || !waitFor(deadline, [&] { return finished(op); })) return false;
    }
    if (defaultSink.empty()) return false;

    // Before the sink is looked up, so that no change of its state falls between the two.
    pa_context_set_subscribe_callback(context_.get(), &PulsePeakMeter::onServerEvent, this);
    {
        Operation op(pa_context_subscribe(context_.get(), PA_SUBSCRIPTION_MASK_SINK, nullptr, nullptr));
        if (!op || !waitFor(deadline, [&] { return finished(op); })) return false;
    }

    SinkFacts sink;
    {
        Operation op(pa_context_get_sink_info_by_name(
            context_.get(), defaultSink.c_str(),
            [](pa_context*, const pa_sink_info* info, int, void* userdata) {
                auto* facts = static_cast<SinkFacts*>(userdata);
                if (info && !facts->found && info->monitor_source_name) {
                    facts->found = true;
                    facts->index = info->index;
                    facts->state = info->state;
                    facts->monitorSource = info->monitor_source_name;
                    facts->channelMap = info->channel_map;
                }
            },
            &sink));
        if (!op || !waitFor(deadline, [&] { return finished(op); })) return false;
    }
    if (!sink.found || sink.channelMap.channels == 0) return false;

    // The sink's own channels: a mono peak stream would mix left and right into one value.
    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_FLOAT32NE;
    sampleFormat.rate = settings.peakRate;
    sampleFormat.channels = sink.channelMap.channels;
    hold_ = std::make_unique<PeakHold>(sampleFormat.channels);
    chunkPeaks_.assign(sampleFormat.channels, 0.0f);

    stream_.reset(pa_stream_new(context_.get(), "Peak meter", &sampleFormat, &sink.channelMap));
    if (!stream_) return false;
    pa_stream_set_state_callback(stream_.get(), &PulsePeakMeter::onStreamState, this);
    pa_stream_set_read_callback(stream_.get(), &PulsePeakMeter::onRead, this);

    pa_buffer_attr buffer{};
    buffer.maxlength = static_cast<std::uint32_t>(-1);
    buffer.tlength = buffer.prebuf = buffer.minreq = static_cast<std::uint32_t>(-1);
    buffer.fragsize = static_cast<std::uint32_t>(settings.framesPerFragment * pa_frame_size(&sampleFormat));
    // DONT_MOVE: the meter stays on the device chosen at start-up. DONT_INHIBIT_AUTO_SUSPEND:
    // watching the output must not keep an idle sound card awake.
    // START_CORKED: nothing plays on the sink yet; its first change of state starts the stream.
    corked_ = sink.state == PA_SINK_IDLE || sink.state == PA_SINK_SUSPENDED;
    sinkIndex_ = sink.index;
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_PEAK_DETECT | PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE | PA_STREAM_DONT_INHIBIT_AUTO_SUSPEND |
        (corked_ ? PA_STREAM_START_CORKED : 0));
    if (pa_stream_connect_record(stream_.get(), sink.monitorSource.c_str(), &buffer, flags) < 0) return false;
    if (!waitFor(deadline, [this] { return streamSettled(); }) ||
        pa_stream_get_state(stream_.get()) != PA_STREAM_READY) {
        return false;
    }
    return !gone_.load();
}

}  // namespace

std::unique_ptr<PeakMeter> acquirePeakMeter(const PeakStreamSettings& settings) {
    auto meter = std::make_unique<PulsePeakMeter>();
    if (!meter->open(settings)) return nullptr;
    return meter;
}

}  // namespace audio::pulse
