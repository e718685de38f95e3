/*
 * Turns the sound a sink is playing into peaks per channel for short slices of time, each pushed
 * into the ring with the time it is due. The constructor makes the stream and its listener, then
 * connect() offers the format. The callbacks leave the agreed rate, channel count and clock area
 * in atomics, and onProcess hands each buffer's samples to measure(), which cuts, scans and pushes
 * them. Buffers that come before a format is agreed go back unmeasured.
 */
#include "audio/pipewire/monitor_capture.h"

#include <pipewire/keys.h>
#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include <sys/prctl.h>

namespace audio::pipewire {
namespace {

// The same clock as the graph's clock.nsec, so the two times given to cutIntoSlices share one
// base.
std::uint64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

// On the real-time thread, once: libraries before 1.0 start it unnamed, so that it carries the
// program's name and its wake-ups pass for the UI thread's in top or /proc. A name PipeWire gave
// it stays. Two prctl calls, which neither block nor allocate.
void nameRealTimeThread() {
    char name[16] = {};
    if (prctl(PR_GET_NAME, name) != 0) return;
    // Linux keeps 15 characters of a thread's name, so only 15 are compared: a longer program name
    // still matches its cut form.
    if (std::strncmp(name, program_invocation_short_name, sizeof name - 1) == 0) prctl(PR_SET_NAME, "ondravelt-rt");
}

}  // namespace

// The listener keeps a pointer to this table, so it is static and outlives every stream.
const pw_stream_events& MonitorCapture::events() {
    static const pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = &MonitorCapture::onStateChanged;
        e.io_changed = &MonitorCapture::onIoChanged;
        e.param_changed = &MonitorCapture::onParamChanged;
        e.process = &MonitorCapture::onProcess;
        return e;
    }();
    return events;
}

MonitorCapture::MonitorCapture(pw_core* core, CaptureTarget target, SliceRing& ring, DialWaker& waker,
                               std::atomic<std::uint64_t>& cycleNs, std::function<void()> ended)
    : target_(std::move(target)),
      ring_(ring),
      waker_(waker),
      onEnded_(std::move(ended)),
      cycleNs_(cycleNs),
      peaks_(ring.channels()) {
    pw_properties* props = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Production",
        PW_KEY_MEDIA_NAME, "Peak meter", PW_KEY_NODE_NAME, "ondravelt", PW_KEY_APP_NAME, "Ondravelt",
        // The sink's monitor, and no other sink's: the meter stays on the sink chosen at start-up.
        PW_KEY_STREAM_CAPTURE_SINK, "true", PW_KEY_TARGET_OBJECT, target_.sinkName.c_str(),
        PW_KEY_NODE_DONT_RECONNECT, "true",
        // Watching the output must not keep an idle sink running, nor wake a suspended one.
        PW_KEY_NODE_PASSIVE, "true", nullptr);
    // No node.latency, node.rate, node.force-* or node.lock-*: any of them changes the graph's
    // cycle for every program that plays.
    stream_ = pw_stream_new(core, "Peak meter", props);
    if (stream_) pw_stream_add_listener(stream_, &listener_, &events(), this);
}

MonitorCapture::~MonitorCapture() {
    if (!stream_) return;
    // The listener goes first, so that no state change during the destruction reaches
    // onStateChanged and calls onEnded_ from a half-destroyed object.
    spa_hook_remove(&listener_);
    pw_stream_destroy(stream_);
}

bool MonitorCapture::connect() {
    if (!stream_) return false;
    // 32-bit float in the sink's own channels; the rate is left open, so the stream resamples
    // nothing and mixes no channel into another.
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.channels = static_cast<std::uint32_t>(std::min<std::size_t>(target_.positions.size(), SPA_AUDIO_MAX_CHANNELS));
    std::copy(target_.positions.begin(), target_.positions.begin() + info.channels, info.position);
    // The format is built inside this buffer and params points into it, so it must live until
    // pw_stream_connect returns.
    std::uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                    PW_STREAM_FLAG_RT_PROCESS);
    return pw_stream_connect(stream_, PW_DIRECTION_INPUT, PW_ID_ANY, flags, params, 1) == 0;
}

void MonitorCapture::onStateChanged(void* self, pw_stream_state, pw_stream_state state, const char*) {
    auto* capture = static_cast<MonitorCapture*>(self);
    if ((state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) && !capture->ended_) {
        // Set before the call, so ended() is already true inside the callback, and an error
        // followed by a disconnect reports only once.
        capture->ended_ = true;
        if (capture->onEnded_) capture->onEnded_();
    }
}

void MonitorCapture::onIoChanged(void* self, std::uint32_t id, void* area, std::uint32_t size) {
    if (id != SPA_IO_Position) return;
    auto* capture = static_cast<MonitorCapture*>(self);
    // A withdrawn or too small area becomes null, and measure() then goes on without the graph's
    // clock.
    capture->position_.store(area && size >= sizeof(spa_io_position) ? static_cast<spa_io_position*>(area) : nullptr);
}

void MonitorCapture::onParamChanged(void* self, std::uint32_t id, const spa_pod* param) {
    if (id != SPA_PARAM_Format || !param) return;
    auto* capture = static_cast<MonitorCapture*>(self);
    spa_audio_info_raw info{};
    if (spa_format_audio_raw_parse(param, &info) < 0 || info.format != SPA_AUDIO_FORMAT_F32) return;
    capture->rate_.store(info.rate);
    capture->channels_.store(info.channels);
}

void MonitorCapture::onProcess(void* self) {
    auto* capture = static_cast<MonitorCapture*>(self);
    if (!capture->threadNamed_) {
        capture->threadNamed_ = true;
        nameRealTimeThread();
    }
    pw_buffer* buffer = pw_stream_dequeue_buffer(capture->stream_);
    if (!buffer) return;
    const spa_buffer* buf = buffer->buffer;
    const std::size_t channels = capture->channels_.load();
    if (buf->n_datas > 0 && buf->datas[0].data && buf->datas[0].chunk && channels > 0) {
        const spa_data& data = buf->datas[0];
        // The offset is clamped first so that the subtraction below cannot wrap. With maxsize
        // 4096, offset 1024 and size 4096, 3072 bytes are read.
        const std::uint32_t offset = std::min(data.chunk->offset, data.maxsize);
        const std::uint32_t size = std::min(data.chunk->size, data.maxsize - offset);
        const auto* samples = reinterpret_cast<const float*>(static_cast<const std::uint8_t*>(data.data) + offset);
        const bool silent = (data.chunk->flags & SPA_CHUNK_FLAG_EMPTY) != 0;
        // Whole frames only: 3840 bytes in 2 channels are 3840 / 8 = 480 frames.
        capture->measure(samples, size / (channels * sizeof(float)), channels, silent);
    }
    // Reached on every path that dequeued a buffer; one kept back would be lost to the stream.
    pw_stream_queue_buffer(capture->stream_, buffer);
}

void MonitorCapture::measure(const float* samples, std::size_t frames, std::size_t stride, bool silent) {
    const std::uint32_t rate = rate_.load();
    if (frames == 0 || rate == 0) return;
    GraphCycle cycle;
    if (const spa_io_position* position = position_.load()) {
        cycle.known = position->clock.rate.denom != 0;
        cycle.startNs = position->clock.nsec;
        cycle.clockRate = position->clock.rate.denom;
        cycle.deviceDelay = position->clock.delay;
        cycle.sinkDrives = position->clock.id == target_.sinkNodeId;
        if (cycle.known) {
            // The duration counts ticks of the clock's rate: 1024 at 48000 give 21,333,333 ns. A
            // zero denominator never gets here, as known is false then.
            cycleNs_.store(position->clock.duration * 1'000'000'000u / position->clock.rate.denom);
        }
    }
    const std::size_t count = cutIntoSlices(cycle, frames, rate, monotonicNs(), slices_, kMostSlices);
    // The stream and the ring may differ in channels. With 6 in the stream and 2 in the ring, the
    // first 2 are measured, still stepping by 6; ring channels the stream lacks stay at -1 unless
    // the buffer is silent.
    const std::size_t measured = std::min(stride, peaks_.size());
    for (std::size_t s = 0; s < count; ++s) {
        const Slice& slice = slices_[s];
        std::fill(peaks_.begin(), peaks_.end(), silent ? 0.0f : -1.0f);
        if (!silent) {
            for (std::size_t c = 0; c < measured; ++c) {
                float peak = -1.0f;
                // Samples are interleaved: for slice frame 480, stride 2 and channel 1, the scan
                // starts at sample 961.
                const float* sample = samples + slice.firstFrame * stride + c;
                for (std::size_t f = 0; f < slice.frames; ++f, sample += stride) {
                    const float v = std::fabs(*sample);
                    // NaN and infinity are passed over; a channel with nothing else keeps -1,
                    // which means no value rather than silence.
                    if (std::isfinite(v)) peak = std::max(peak, v);
                }
                peaks_[c] = std::min(peak, 1.0f);
            }
        }
        // A slice the full ring refused is not announced, since the reader could not find it
        // there.
        if (ring_.push(slice.dueNs, peaks_.data())) waker_.peaksWritten(slice.dueNs, peaks_.data());
    }
}

}  // namespace audio::pipewire
