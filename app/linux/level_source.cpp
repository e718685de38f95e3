/*
 * Turns the environment's value into a choice, and the choice into a function that opens the
 * meter. No source is opened until that function is called.
 */
#include "app/linux/level_source.h"

#include <cstring>

#include "audio/pipewire/pipewire_peak_meter.h"
#include "audio/pulse/pulse_peak_meter.h"

namespace app {

LevelSourceChoice readLevelSourceChoice(const char* value, std::string& error) {
    // Unset and empty are the same, and neither is an error.
    if (!value || !*value) return LevelSourceChoice::Automatic;
    // Case counts: "Pulse" ends in the message below.
    if (std::strcmp(value, "pipewire") == 0) return LevelSourceChoice::PipeWire;
    if (std::strcmp(value, "pulse") == 0) return LevelSourceChoice::Pulse;
    // Only this path writes `error`, so the caller can take a non-empty string as the sign of a
    // refused value.
    error = std::string("ONDRAVELT_LEVEL_SOURCE=") + value +
            " is neither pipewire nor pulse; the level source is chosen as if it were unset";
    return LevelSourceChoice::Automatic;
}

audio::PeakMeterAcquirer levelSource(LevelSourceChoice choice) {
    switch (choice) {
        case LevelSourceChoice::PipeWire:
            // A named source has no fallback: if it gives no meter, the caller gets none.
            return [] { return audio::pipewire::acquirePeakMeter(); };
        case LevelSourceChoice::Pulse:
            return [] { return audio::pulse::acquirePeakMeter(); };
        case LevelSourceChoice::Automatic:
            break;
    }
    // The order is tried afresh at each call, so a later call can end on another source than an
    // earlier one.
    return []() -> std::unique_ptr<audio::PeakMeter> {
        // A PipeWire daemon without a default sink answers at once: then the pulse protocol.
        if (auto meter = audio::pipewire::acquirePeakMeter()) return meter;
        return audio::pulse::acquirePeakMeter();
    };
}

}  // namespace app
