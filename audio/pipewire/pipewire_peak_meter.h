// The level source on PipeWire's own API: a passive capture of the default sink's monitor, each
// 10 ms slice shown when the sink plays it by the graph's clock. Its threads follow the rules in
// control_loop.h.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "audio/peak_meter.h"

namespace audio::pipewire {

struct GraphSettings {
    // How long start-up waits for the daemon and the default sink before giving up.
    std::chrono::milliseconds timeout{3000};
    // Empty: the default daemon (PIPEWIRE_REMOTE, or pipewire-0 in the user's runtime folder).
    std::string remote;
};

// Opens the meter on the default sink as it is now; the meter stays on that sink, waits for it
// when it goes, and for the daemon when that goes. Empty when no PipeWire daemon answers, or it
// has no default sink (no sound at all, or video only).
std::unique_ptr<PeakMeter> acquirePeakMeter(const GraphSettings& settings = {});

}  // namespace audio::pipewire
