// The peak stream's shape per sound server: 125 peaks a second, one a fragment, timed by the
// stream, on PulseAudio; 100 on PipeWire, five a fragment so that the stream never sets the graph's
// cycle, but where its peak resampler cannot take it: there 20, one a fragment. On PipeWire the
// stream's time cannot place a peak: shown as they arrive.
#include "audio/pulse/stream_shape.h"

#include <gtest/gtest.h>

TEST(StreamShape, SlowerPeaksOnlyForPipeWiresBrokenPeakResampler) {
    const struct {
        const char* server;
        unsigned peakRate;
        unsigned framesPerFragment;
        bool timed;
    } cases[] = {
        {"pulseaudio", 125, 1, true},
        {"PulseAudio (on PipeWire 0.3.65)", 20, 1, false},
        {"PulseAudio (on PipeWire 0.3.72)", 20, 1, false},
        {"PulseAudio (on PipeWire 0.2.7)", 20, 1, false},
        {"PulseAudio (on PipeWire 0.3.73)", 100, 5, false},
        {"PulseAudio (on PipeWire 0.3.100)", 100, 5, false},
        {"PulseAudio (on PipeWire 1.0.5)", 100, 5, false},
        {"PulseAudio (on PipeWire 1.4)", 100, 5, false},
        {"PulseAudio (on PipeWire)", 20, 1, false},
        {"", 125, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        const audio::pulse::StreamShape shape = audio::pulse::streamShapeFor(c.server);
        EXPECT_EQ(shape.peakRate, c.peakRate);
        EXPECT_EQ(shape.framesPerFragment, c.framesPerFragment);
        EXPECT_EQ(shape.timed, c.timed);
    }
}
