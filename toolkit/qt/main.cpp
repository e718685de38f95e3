// The Linux program: the shared core on the Qt toolkit, with levels from PulseAudio.
#include <QApplication>

#include "audio/pulse/pulse_peak_meter.h"
#include "shell/program.h"
#include "toolkit/qt/qt_toolkit.h"

int main(int argc, char** argv) {
    tk::qt::prepareEnvironment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ondravelt"));
    QApplication::setDesktopFileName(QStringLiteral("ondravelt"));
    tk::qt::QtToolkit toolkit;
    return shell::runProgram(toolkit, [] { return audio::pulse::acquirePeakMeter(); });
}
