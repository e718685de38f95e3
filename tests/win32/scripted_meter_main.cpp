// Ondravelt with a scripted level source in place of Core Audio: Wine has no endpoint meter, and
// pictures of the meter under Wine should show the dial as it looks with sound playing (left 0.5,
// right 0.2, the levels of the Linux build's test tone).
#include <windows.h>

#include <memory>

#include "audio/scripted/scripted_peak_meter.h"
#include "shell/program.h"
#include "toolkit/win32/win32_handles.h"
#include "toolkit/win32/win32_toolkit.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    tk::win32::ComApartment com;
    tk::win32::Win32Toolkit toolkit;
    return shell::runProgram(toolkit, [] {
        auto meter = std::make_unique<audio::ScriptedPeakMeter>(2);
        meter->pushReading({0.5f, 0.2f});
        return std::unique_ptr<audio::PeakMeter>(std::move(meter));
    });
}
