// The Linux program: the shared core on the Qt toolkit, with levels from PipeWire or PulseAudio.
#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/linux/command_line.h"
#include "app/linux/level_source.h"
#include "diagnostics/frame_counters.h"
#include "diagnostics/level_trace.h"
#include "shell/program.h"
#include "toolkit/qt/qt_toolkit.h"

int main(int argc, char** argv) {
    const app::CommandLine command = app::readCommandLine({argv + std::min(argc, 1), argv + argc});
    if (command.action != app::CommandLine::Action::RunMeter) {
        std::fputs(command.text.c_str(), command.action == app::CommandLine::Action::Print ? stdout : stderr);
        return command.status;
    }
    tk::qt::prepareEnvironment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ondravelt"));
    QApplication::setDesktopFileName(QStringLiteral("ondravelt"));
    // For benchmarks: whether every frame drawn reached the window, and how often the timer came.
    const diagnostics::FrameStatsReport frameStats;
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
        std::string sourceError;
        const app::LevelSourceChoice source =
            app::readLevelSourceChoice(std::getenv("ONDRAVELT_LEVEL_SOURCE"), sourceError);
        if (!sourceError.empty()) std::fprintf(stderr, "ondravelt: %s\n", sourceError.c_str());
        tk::qt::QtToolkit toolkit;
        status = shell::runProgram(toolkit, app::levelSource(source), observeFrames);
    }
    return status;
}
