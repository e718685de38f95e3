// How many peaks a second, and how many per fragment, the peak stream asks of a given server.
#pragma once

#include <string>

namespace audio::pulse {

struct StreamShape {
    unsigned peakRate;           // peaks per second and channel
    unsigned framesPerFragment;  // peaks the server gathers before it sends them
    bool timed;                  // the stream's time can say when the sink plays each peak
};

// `serverName` as the server reports it: "pulseaudio", or "PulseAudio (on PipeWire 0.3.65)".
//
// On PulseAudio one peak per fragment: a sink renders up to one fragment of the stream ahead,
// and when a sound starts it renders that stretch again with the sound in it; the monitor has
// sent the first rendering already, so the start of the sound, up to a fragment long, never
// reaches the stream. The fragment is the trade between what a short sound keeps and how often
// the server wakes while anything plays: 8 ms fragments (125 peaks a second) kept every burst of
// 10 ms after silence, on a resumed sink and beside long- and short-buffered players, at about a
// third fewer wake-ups than 5 ms ones; 10 ms fragments kept as little as a tenth of such a burst
// on a resumed sink.
//
// PipeWire renders nothing twice, and the stream's fragment sets the whole graph's cycle: 5 ms
// fragments made every node run every 5 ms. So there the stream asks for a fragment longer than
// the largest cycle PipeWire runs by default (2048 samples at 48 kHz, 43 ms) and takes its peaks
// several a cycle, shown as they arrive: the stream's interpolated time there drifts by a few ms a
// second and jumps (by 130 ms, seen on 1.4 beside a 20 ms player), so it cannot say when the sink
// plays a peak, and a fragment late is the most a peak can be. (On PipeWire the meter reads
// through PipeWire's own API; this shape is for a pulse protocol chosen by hand.) 100 peaks a
// second, one per tick of the dial; 20 before 0.3.73: its peak resampler miscounts whenever one cycle of the graph spans
// more than one peak, which garbles the stream and, once its counters wrap, stops it for good
// (the needles then freeze at the first sound) or crashes the server. One peak per 2400 samples
// at 48 kHz lies beyond the largest default cycle, so 20 peaks a second are safe there; but its
// resampler still sends one peak per cycle, so the stream's time runs ahead of the sink's and
// cannot place a peak: there each peak is shown as it arrives.
StreamShape streamShapeFor(const std::string& serverName);

}  // namespace audio::pulse
