// The level source on Linux: a PulseAudio peak-detect record stream on the default sink's monitor
// (PipeWire's pulse server speaks the same protocol). Its threads follow the rules in
// mainloop_turns.h.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "audio/peak_meter.h"

namespace audio::pulse {

struct PeakStreamSettings {
    // How long start-up waits for the server before going on without levels.
    std::chrono::milliseconds timeout{3000};
    // Empty: the default server (PULSE_SERVER, or the user's runtime folder).
    std::string server;
};

// Opens the meter on the default sink as it is now; the meter stays on that sink (DONT_MOVE).
// Empty when there is no server or no default sink, or the stream cannot be set up in time.
// Reads fail (kFail) once the server or the stream has gone away.
std::unique_ptr<PeakMeter> acquirePeakMeter(const PeakStreamSettings& settings = {});

}  // namespace audio::pulse
