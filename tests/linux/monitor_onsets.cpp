// An independent witness for the sound tests on PipeWire: a passive native capture of a sink's
// monitor that notes when PipeWire first hands each sound over to a client, and how long the
// graph's cycles are. It shares no code with the meter.
//
//   monitor_onsets --sink NAME [--threshold A] [--seconds N]
//
// Runs until SIGINT/SIGTERM or N seconds, then prints one line "onset <ms>" per sound that rose to
// the threshold after a buffer below it (ms: the monotonic clock, as the level trace's), and
// "quantum <smallest> <largest>" over every cycle it saw (frames; 0 0 when none ran).
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr int kMostOnsets = 4096;

struct Witness {
    pw_main_loop* loop = nullptr;
    pw_stream* stream = nullptr;
    float threshold = 0.5f;
    std::atomic<spa_io_position*> position{nullptr};
    // Real-time thread only, read once the stream is gone.
    double onsets[kMostOnsets] = {};
    int onsetCount = 0;
    bool loud = false;
    std::uint64_t smallestQuantum = 0;
    std::uint64_t largestQuantum = 0;
};

double monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void onProcess(void* data) {
    auto* w = static_cast<Witness*>(data);
    const double arrived = monotonicMs();
    pw_buffer* b = pw_stream_dequeue_buffer(w->stream);
    if (!b) return;
    if (const spa_io_position* p = w->position.load()) {
        const std::uint64_t q = p->clock.duration;
        if (w->smallestQuantum == 0 || q < w->smallestQuantum) w->smallestQuantum = q;
        w->largestQuantum = std::max(w->largestQuantum, q);
    }
    const spa_data& d = b->buffer->datas[0];
    float peak = 0.0f;
    if (d.data && d.chunk && !(d.chunk->flags & SPA_CHUNK_FLAG_EMPTY)) {
        const std::uint32_t offset = std::min(d.chunk->offset, d.maxsize);
        const std::uint32_t size = std::min(d.chunk->size, d.maxsize - offset);
        const auto* s = reinterpret_cast<const float*>(static_cast<const char*>(d.data) + offset);
        for (std::uint32_t i = 0; i < size / sizeof(float); ++i) peak = std::max(peak, std::fabs(s[i]));
    }
    const bool loud = peak >= w->threshold;
    if (loud && !w->loud && w->onsetCount < kMostOnsets) w->onsets[w->onsetCount++] = arrived;
    w->loud = loud;
    pw_stream_queue_buffer(w->stream, b);
}

void onIoChanged(void* data, std::uint32_t id, void* area, std::uint32_t) {
    if (id == SPA_IO_Position) static_cast<Witness*>(data)->position.store(static_cast<spa_io_position*>(area));
}

pw_main_loop* g_loop = nullptr;
void quit(int) {
    if (g_loop) pw_main_loop_quit(g_loop);
}

}  // namespace

int main(int argc, char** argv) {
    std::string sink;
    double seconds = 0;
    Witness w;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--sink") == 0) sink = argv[i + 1];
        else if (std::strcmp(argv[i], "--threshold") == 0) w.threshold = std::strtof(argv[i + 1], nullptr);
        else if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::strtod(argv[i + 1], nullptr);
        else {
            std::fprintf(stderr, "usage: monitor_onsets --sink NAME [--threshold A] [--seconds N]\n");
            return 2;
        }
    }
    if (sink.empty()) {
        std::fprintf(stderr, "monitor_onsets: --sink is needed\n");
        return 2;
    }
    pw_init(&argc, &argv);
    w.loop = pw_main_loop_new(nullptr);
    g_loop = w.loop;
    std::signal(SIGINT, quit);
    std::signal(SIGTERM, quit);
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.process = onProcess;
    events.io_changed = onIoChanged;
    w.stream = pw_stream_new_simple(
        pw_main_loop_get_loop(w.loop), "onset witness",
        pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_STREAM_CAPTURE_SINK,
                          "true", PW_KEY_TARGET_OBJECT, sink.c_str(), PW_KEY_NODE_PASSIVE, "true",
                          PW_KEY_NODE_DONT_RECONNECT, "true", nullptr),
        &events, &w);
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.channels = 2;
    info.position[0] = SPA_AUDIO_CHANNEL_FL;
    info.position[1] = SPA_AUDIO_CHANNEL_FR;
    std::uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* params[1] = {spa_format_audio_raw_build(&b, SPA_PARAM_EnumFormat, &info)};
    pw_stream_connect(w.stream, PW_DIRECTION_INPUT, PW_ID_ANY,
                      static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                   PW_STREAM_FLAG_RT_PROCESS),
                      params, 1);
    if (seconds > 0) {
        timespec when{};
        when.tv_sec = static_cast<time_t>(seconds);
        when.tv_nsec = static_cast<long>((seconds - static_cast<double>(when.tv_sec)) * 1e9) + 1;
        spa_source* timer = pw_loop_add_timer(
            pw_main_loop_get_loop(w.loop), [](void* loop, std::uint64_t) { pw_main_loop_quit(static_cast<pw_main_loop*>(loop)); },
            w.loop);
        pw_loop_update_timer(pw_main_loop_get_loop(w.loop), timer, &when, nullptr, false);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    pw_main_loop_run(w.loop);
    pw_stream_destroy(w.stream);
    for (int i = 0; i < w.onsetCount; ++i) std::printf("onset %.3f\n", w.onsets[i]);
    std::printf("quantum %llu %llu\n", static_cast<unsigned long long>(w.smallestQuantum),
                static_cast<unsigned long long>(w.largestQuantum));
    pw_main_loop_destroy(w.loop);
    pw_deinit();
    return 0;
}
