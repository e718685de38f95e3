// The Linux program: the shared core on the Qt toolkit, with levels from PulseAudio.
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "audio/pulse/pulse_peak_meter.h"
#include "diagnostics/level_trace.h"
#include "shell/program.h"
#include "app/linux/command_line.h"
#include "diagnostics/frame_counters.h"
#include "toolkit/qt/qt_toolkit.h"

int main(int argc, char** argv) {
    const tk::qt::CommandLine command = tk::qt::readCommandLine({argv + std::min(argc, 1), argv + argc});
    if (command.action != tk::qt::CommandLine::Action::RunMeter) {
        std::fputs(command.text.c_str(), command.action == tk::qt::CommandLine::Action::Print ? stdout : stderr);
        return command.status;
    }
    tk::qt::prepareEnvironment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ondravelt"));
    QApplication::setDesktopFileName(QStringLiteral("ondravelt"));
    QElapsedTimer running;
    running.start();
    int status = 0;
    {
        // For tests and problem reports: what the needles showed, frame by frame.
        std::unique_ptr<diagnostics::LevelTrace> trace;
        shell::FrameObserver observeFrames;
        if (const char* path = std::getenv("ONDRAVELT_LEVEL_TRACE"); path && *path) {
            trace = diagnostics::LevelTrace::open(path);
            if (trace)
                observeFrames = [&trace](float left, float right) { trace->record(left, right); };
            else
                std::fprintf(stderr, "ondravelt: cannot open the level trace %s\n", path);
        }
        tk::qt::QtToolkit toolkit;
        status = shell::runProgram(toolkit, [] { return audio::pulse::acquirePeakMeter(); },
                                   observeFrames);
    }
    // For benchmarks: whether every frame drawn reached the window, and how often the timer came.
    if (const char* stats = std::getenv("ONDRAVELT_FRAME_STATS"); stats && *stats && std::string(stats) != "0") {
        const std::string line = tk::qt::describeFrameCounters(tk::qt::frameCounters(), running.elapsed() / 1000.0);
        std::fprintf(stderr, "ondravelt frames: %s\n", line.c_str());
    }
    return status;
}
