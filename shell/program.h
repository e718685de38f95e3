// The program entry shared by every platform: makes the application, both forms, runs the loop,
// and tears everything down in order.
#pragma once

#include "audio/peak_meter.h"
#include "toolkit/toolkit.h"

namespace shell {

// Returns the process exit code once the meter window has been closed.
int runProgram(tk::Toolkit& toolkit, const audio::PeakMeterAcquirer& acquirePeakMeter);

}  // namespace shell
