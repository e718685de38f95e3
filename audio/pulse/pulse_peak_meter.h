// The level source on Linux: a PulseAudio peak-detect record stream on the default sink's monitor
// (PipeWire's PulseAudio server speaks the same protocol).
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "audio/peak_meter.h"

namespace audio::pulse {

struct PeakStreamSettings {
    // The server reduces the monitor to this many peaks per second and channel.
    unsigned peakRate = 100;
    // Peaks per fragment. The fragment sets the latency the server keeps for the monitor: a
    // one-peak fragment at 100 Hz has it post 100 times a second and costs it several times its
    // idle CPU; four peaks per fragment cost under half of that, and no peak is lost since a read
    // keeps the largest one that arrived. (While something plays, the server also sends each block
    // the sink renders as it comes; the dial's ticks read whatever is there.)
    unsigned framesPerFragment = 4;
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
