// What one frame costs on the canvases that run here, next to the floor: one copy of the face.
#include <benchmark/benchmark.h>

#include "bench/frame_bench_support.h"

#include "meter/dial_renderer.h"
#include "meter/meter_tick.h"
#include "toolkit/headless/headless_toolkit.h"

namespace {

using bench::face;
using bench::movingLevel;

void BM_FaceCopy(benchmark::State& state) { bench::faceCopy(state); }
BENCHMARK(BM_FaceCopy);

// The image, needles and cache are made before the timed loop and carried from frame to frame, so
// their construction is not measured.
void BM_DrawHariSoftware(benchmark::State& state) {
    tk::headless::HeadlessToolkit toolkit;
    tk::headless::HeadlessImage image(toolkit, 100, 100);
    meter::NeedleState needles;
    meter::FrameCache cache;
    int frame = 0;
    image.softwareCanvas().setRecording(false);
    for (auto _ : state) {
        // The two levels stay 50 apart modulo 101: frame 0 asks for 0 and 50, frame 1 for 7 and
        // 57, and frame 8 for 56 and 5.
        meter::drawHari(image, &face(), needles, cache, movingLevel(frame, 0), movingLevel(frame, 50));
        ++frame;
        benchmark::DoNotOptimize(image.picture().data());
    }
}
BENCHMARK(BM_DrawHariSoftware);

// A stereo source that always reads the same, with nothing recorded.
class SteadyMeter : public audio::PeakMeter {
public:
    audio::Status GetMeteringChannelCount(std::uint32_t* count) override {
        *count = 2;
        return audio::kOk;
    }
    audio::Status GetChannelsPeakValues(std::uint32_t count, float* peaks) override {
        if (count != 2) return audio::kFail;
        peaks[0] = 0.5f;
        peaks[1] = 0.2f;
        return audio::kOk;
    }
};

// Times one tick against a source whose reads cost next to nothing; peakBuf lives outside the
// loop, so each tick reuses the same buffer.
void BM_TickScripted(benchmark::State& state) {
    SteadyMeter meter;
    long double sum = 0;
    meter::PeakBuffer peakBuf;
    for (auto _ : state) {
        meter::runMeterTick(&meter, peakBuf, [&](long double left, long double right) { sum += left + right; });
    }
    // Using the sum after the loop keeps the compiler from dropping the additions as dead work.
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_TickScripted);

}  // namespace

BENCHMARK_MAIN();
