// The program entry shared by every platform: makes the application, both forms, runs the loop,
// and tears everything down in order.
#pragma once

#include <functional>

#include "audio/peak_meter.h"
#include "toolkit/toolkit.h"

namespace shell {

// Told the values the needles show after each drawn frame (left, right, in percent).
using FrameObserver = std::function<void(float shownL, float shownR)>;

// Returns the process exit code once the meter window has been closed.
int runProgram(tk::Toolkit& toolkit, const audio::PeakMeterAcquirer& acquirePeakMeter,
               const FrameObserver& observeFrames = {});

}  // namespace shell
