// Which level source the Linux program reads: PipeWire's own API where a PipeWire daemon has a
// default sink, the PulseAudio protocol otherwise (PulseAudio, or PipeWire run for video only).
#pragma once

#include <string>

#include "audio/peak_meter.h"

namespace app {

enum class LevelSourceChoice { Automatic, PipeWire, Pulse };

// ONDRAVELT_LEVEL_SOURCE's value: unset or empty, "pipewire" or "pulse". Anything else is refused
// with a message in `error`, and the choice is automatic.
LevelSourceChoice readLevelSourceChoice(const char* value, std::string& error);

audio::PeakMeterAcquirer levelSource(LevelSourceChoice choice);

}  // namespace app
