// One frame on Qt's raster engine, through the program's own QtImage, next to the floor measured
// in the same run: one copy of the face. Runs on Qt's offscreen platform unless told otherwise.
#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <benchmark/benchmark.h>

#include "bench/frame_bench_support.h"

#include "meter/dial_renderer.h"
#include "toolkit/qt/qt_image.h"

namespace {

using bench::face;
using bench::movingLevel;

void BM_FaceCopy(benchmark::State& state) { bench::faceCopy(state); }
BENCHMARK(BM_FaceCopy);

// The frame composed in the QtImage's own buffer: face with captions, two needles.
void BM_DrawHariQt(benchmark::State& state) {
    QWidget window;
    window.resize(100, 100);
    tk::qt::QtImage image(window, 0, 0, 100, 100);
    meter::NeedleState needles;
    meter::FrameCache cache;
    int frame = 0;
    for (auto _ : state) {
        meter::drawHari(image, &face(), needles, cache, movingLevel(frame, 0), movingLevel(frame, 50));
        ++frame;
        benchmark::DoNotOptimize(image.picture().constBits());
    }
}
BENCHMARK(BM_DrawHariQt);

// The same frame and its paint: the event loop delivers the update, the widget blits the picture
// into the window's backing store, and the platform flushes it.
void BM_DrawHariQtShown(benchmark::State& state) {
    QWidget window;
    window.resize(100, 100);
    tk::qt::QtImage image(window, 0, 0, 100, 100);
    window.show();
    QApplication::processEvents();
    meter::NeedleState needles;
    meter::FrameCache cache;
    int frame = 0;
    for (auto _ : state) {
        meter::drawHari(image, &face(), needles, cache, movingLevel(frame, 0), movingLevel(frame, 50));
        QApplication::processEvents();
        ++frame;
    }
}
BENCHMARK(BM_DrawHariQtShown);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
