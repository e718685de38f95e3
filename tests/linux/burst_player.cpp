// A test player that knows when its sounds are heard: it plays short bursts of a 1 kHz tone with
// silence between them on a PulseAudio sink (PipeWire's pulse server too), and prints for each
// burst the monotonic time (ms, the clock of the level trace) at which the sink plays its first
// sample, as the stream's own timing tells it. The sound-sequence tests hold the meter's level
// trace against these times.
//
//   burst_player [--device SINK] [--latency-ms N] [--bursts N] [--burst-ms N] [--gap-ms N] [--amplitude A]
//
// Without --latency-ms it buffers like paplay (two seconds, no latency request); with it, it asks
// for that latency the way pacat --latency-msec does. Prints "<played ms> <burst ms>" per burst.
#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr unsigned kRate = 48000;
constexpr unsigned kChannels = 2;
// Once a burst is this close, the player asks the server for fresh timing, so that the time it
// prints rests on a measurement taken just before the burst plays rather than on interpolation.
constexpr pa_usec_t kRefreshBefore = 60 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kPollEvery = 2 * PA_USEC_PER_MSEC;

struct Options {
    std::string device;
    int latencyMs = 0;
    int bursts = 5;
    int burstMs = 10;
    int gapMs = 1000;
    double amplitude = 0.9;
};

struct Player {
    Options options;
    pa_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    std::vector<float> signal;              // the whole sound, interleaved
    std::vector<pa_usec_t> burstStarts;     // stream time of each burst's first sample
    std::size_t written = 0;                // samples (not frames) written so far
    std::size_t nextBurst = 0;              // the first burst whose play time is not printed yet
    bool refreshing = false;                // a timing update for nextBurst is on its way
    bool draining = false;
    int status = 0;
};

void fail(Player& p, const char* what) {
    std::fprintf(stderr, "burst_player: %s: %s\n", what, pa_strerror(pa_context_errno(p.context)));
    p.status = 1;
    pa_mainloop_quit(p.loop, 1);
}

void buildSignal(Player& p) {
    const Options& o = p.options;
    const std::size_t leadFrames = kRate / 2;
    const std::size_t burstFrames = kRate * static_cast<std::size_t>(o.burstMs) / 1000;
    const std::size_t gapFrames = kRate * static_cast<std::size_t>(o.gapMs) / 1000;
    std::size_t frame = leadFrames;
    p.signal.assign((leadFrames + static_cast<std::size_t>(o.bursts) * (burstFrames + gapFrames)) * kChannels, 0.0f);
    for (int b = 0; b < o.bursts; ++b) {
        p.burstStarts.push_back(static_cast<pa_usec_t>(frame) * PA_USEC_PER_SEC / kRate);
        for (std::size_t i = 0; i < burstFrames; ++i) {
            const auto v = static_cast<float>(o.amplitude * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / kRate));
            for (unsigned c = 0; c < kChannels; ++c) p.signal[(frame + i) * kChannels + c] = v;
        }
        frame += burstFrames + gapFrames;
    }
}

void onDrained(pa_stream*, int, void* self) { pa_mainloop_quit(static_cast<Player*>(self)->loop, 0); }

void maybeDrain(Player& p) {
    if (p.draining || p.written < p.signal.size() || p.nextBurst < p.burstStarts.size()) return;
    p.draining = true;
    if (pa_operation* op = pa_stream_drain(p.stream, &onDrained, &p)) pa_operation_unref(op);
}

void onWrite(pa_stream* stream, std::size_t bytes, void* self) {
    auto& p = *static_cast<Player*>(self);
    const std::size_t left = (p.signal.size() - p.written) * sizeof(float);
    std::size_t n = std::min(bytes, left) / (sizeof(float) * kChannels) * (sizeof(float) * kChannels);
    if (n == 0) return maybeDrain(p);
    if (pa_stream_write(stream, p.signal.data() + p.written, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
        return fail(p, "write");
    }
    p.written += n / sizeof(float);
    maybeDrain(p);
}

// The moment the sink plays the next burst's first sample: now, plus how far that sample lies
// ahead of what the sink plays now. Only a report of a stream that plays counts: on a sink that
// resumes from suspend the first reports say "not playing" while the time runs on regardless,
// and one taken from them lies most of a second early. Until the stream plays the poll asks
// again; the stream is not monotonic, so that its time may step back to the truth then.
void onTiming(pa_stream* stream, int success, void* self) {
    auto& p = *static_cast<Player*>(self);
    p.refreshing = false;
    pa_usec_t now_in_stream = 0;
    const pa_timing_info* timing = pa_stream_get_timing_info(stream);
    if (!success || !timing || !timing->playing || pa_stream_get_time(stream, &now_in_stream) < 0) return;
    const pa_usec_t now = pa_rtclock_now();
    const double ahead = static_cast<double>(p.burstStarts[p.nextBurst]) - static_cast<double>(now_in_stream);
    std::printf("%.3f %d\n", (static_cast<double>(now) + ahead) / 1000.0, p.options.burstMs);
    std::fflush(stdout);
    ++p.nextBurst;
    maybeDrain(p);
}

void onPoll(pa_mainloop_api*, pa_time_event* event, const timeval*, void* self) {
    auto& p = *static_cast<Player*>(self);
    pa_usec_t now_in_stream = 0;
    if (p.nextBurst < p.burstStarts.size() && !p.refreshing && pa_stream_get_time(p.stream, &now_in_stream) >= 0 &&
        now_in_stream + kRefreshBefore >= p.burstStarts[p.nextBurst]) {
        if (pa_operation* op = pa_stream_update_timing_info(p.stream, &onTiming, &p)) {
            p.refreshing = true;
            pa_operation_unref(op);
        }
    }
    pa_context_rttime_restart(p.context, event, pa_rtclock_now() + kPollEvery);
}

void onStreamState(pa_stream* stream, void* self) {
    auto& p = *static_cast<Player*>(self);
    if (pa_stream_get_state(stream) == PA_STREAM_FAILED) fail(p, "stream");
}

void onContextState(pa_context* context, void* self) {
    auto& p = *static_cast<Player*>(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
        pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, kRate, kChannels};
        p.stream = pa_stream_new(context, "burst player", &sampleFormat, nullptr);
        if (!p.stream) return fail(p, "stream");
        pa_stream_set_state_callback(p.stream, &onStreamState, &p);
        pa_stream_set_write_callback(p.stream, &onWrite, &p);
        auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                    PA_STREAM_NOT_MONOTONIC);
        pa_buffer_attr attr{};
        attr.maxlength = attr.tlength = attr.prebuf = attr.minreq = attr.fragsize = static_cast<std::uint32_t>(-1);
        if (p.options.latencyMs > 0) {
            attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(p.options.latencyMs) * PA_USEC_PER_MSEC, &sampleFormat));
            flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_ADJUST_LATENCY);
        }
        const char* device = p.options.device.empty() ? nullptr : p.options.device.c_str();
        if (pa_stream_connect_playback(p.stream, device, &attr, flags, nullptr, nullptr) < 0) return fail(p, "connect");
        pa_context_rttime_new(context, pa_rtclock_now() + kPollEvery, &onPoll, &p);
        break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        return fail(p, "context");
    default:
        break;
    }
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--device") o.device = value;
        else if (name == "--latency-ms") o.latencyMs = std::atoi(value);
        else if (name == "--bursts") o.bursts = std::atoi(value);
        else if (name == "--burst-ms") o.burstMs = std::atoi(value);
        else if (name == "--gap-ms") o.gapMs = std::atoi(value);
        else if (name == "--amplitude") o.amplitude = std::atof(value);
        else return false;
    }
    return argc % 2 == 1 && o.bursts > 0 && o.burstMs > 0 && o.gapMs >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    Player p;
    if (!parse(argc, argv, p.options)) {
        std::fprintf(stderr, "usage: burst_player [--device SINK] [--latency-ms N] [--bursts N] [--burst-ms N] "
                             "[--gap-ms N] [--amplitude A]\n");
        return 2;
    }
    buildSignal(p);
    p.loop = pa_mainloop_new();
    p.context = pa_context_new(pa_mainloop_get_api(p.loop), "burst player");
    pa_context_set_state_callback(p.context, &onContextState, &p);
    if (pa_context_connect(p.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        fail(p, "connect");
    } else {
        int ret = 0;
        pa_mainloop_run(p.loop, &ret);
        if (ret != 0) p.status = 1;
    }
    pa_context_set_state_callback(p.context, nullptr, nullptr);
    if (p.stream) {
        pa_stream_set_state_callback(p.stream, nullptr, nullptr);
        pa_stream_disconnect(p.stream);
        pa_stream_unref(p.stream);
    }
    pa_context_disconnect(p.context);
    pa_context_unref(p.context);
    pa_mainloop_free(p.loop);
    return p.status;
}
