// How many peaks a second, and how many per fragment, the peak stream asks of a given server.
#pragma once

#include <string>

namespace audio::pulse {

struct StreamShape {
    unsigned peakRate;           // peaks per second and channel
    unsigned framesPerFragment;  // peaks the server gathers before it sends them
};

// `serverName` as the server reports it: "pulseaudio", or "PulseAudio (on PipeWire 0.3.65)".
//
// One peak per fragment everywhere: the server renders ahead of the fragment it owes us, and a
// sound that starts while it does (a 10 or 20 ms chime after silence) is lost to a peak stream of
// two or more peaks per fragment on PulseAudio.
//
// 100 peaks a second, one per tick of the dial, except on PipeWire before 0.3.73: its peak
// resampler miscounts whenever one cycle of the graph spans more than one peak, which garbles
// the stream and, once its counters wrap, stops it for good (the needles then freeze at the
// first sound) or crashes the server. One peak per 2400 samples at 48 kHz lies beyond the
// largest cycle PipeWire runs by default (2048 samples), so 20 peaks a second are safe there.
StreamShape streamShapeFor(const std::string& serverName);

}  // namespace audio::pulse
