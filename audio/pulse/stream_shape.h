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
// One peak per fragment everywhere: a PulseAudio sink renders up to one fragment of the stream
// ahead, and when a sound starts it renders that stretch again with the sound in it; the monitor
// has sent the first rendering already, so the start of the sound, up to a fragment long, never
// reaches the stream. At two or more peaks per fragment that can swallow a whole 10 ms chime.
// For the same reason 200 peaks a second on PulseAudio: with 10 ms fragments a 10 ms burst kept
// as little as a third of its peak; with 5 ms ones, all of it. The server pays with twice the
// wake-ups while something plays.
//
// 100 peaks a second, one per tick of the dial, on PipeWire; 20 before 0.3.73: its peak
// resampler miscounts whenever one cycle of the graph spans more than one peak, which garbles
// the stream and, once its counters wrap, stops it for good (the needles then freeze at the
// first sound) or crashes the server. One peak per 2400 samples at 48 kHz lies beyond the
// largest cycle PipeWire runs by default (2048 samples), so 20 peaks a second are safe there.
StreamShape streamShapeFor(const std::string& serverName);

}  // namespace audio::pulse
