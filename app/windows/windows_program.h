// The Windows program from COM start-up to COM shut-down, with the way Core Audio objects are made
// left open so that tests can run the same sequence against their own objects.
#pragma once

#include "audio/coreaudio/endpoint_peak_meter.h"
#include "toolkit/win32/win32_tray_icon.h"

namespace app {

// COM as a single-threaded apartment before the first window; the meter runs; COM is
// uninitialised only after every window and the peak meter are gone. Returns the exit code.
int runWindowsProgram(const audio::coreaudio::CreateInstanceFunction& createInstance,
                      const tk::win32::NotifyIconFunction& notifyIcon = &Shell_NotifyIconW);

}  // namespace app
