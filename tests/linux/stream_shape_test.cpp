// The peak stream's shape per sound server: 200 peaks a second on PulseAudio, 100 on PipeWire but
// where its peak resampler cannot take it, always one peak per fragment.
#include "audio/pulse/stream_shape.h"

#include <gtest/gtest.h>

TEST(StreamShape, SlowerPeaksOnlyForPipeWiresBrokenPeakResampler) {
    const struct {
        const char* server;
        unsigned peakRate;
    } cases[] = {
        {"pulseaudio", 200},
        {"PulseAudio (on PipeWire 0.3.65)", 20},
        {"PulseAudio (on PipeWire 0.3.72)", 20},
        {"PulseAudio (on PipeWire 0.2.7)", 20},
        {"PulseAudio (on PipeWire 0.3.73)", 100},
        {"PulseAudio (on PipeWire 0.3.100)", 100},
        {"PulseAudio (on PipeWire 1.0.5)", 100},
        {"PulseAudio (on PipeWire 1.4)", 100},
        {"PulseAudio (on PipeWire)", 20},
        {"", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        const audio::pulse::StreamShape shape = audio::pulse::streamShapeFor(c.server);
        EXPECT_EQ(shape.peakRate, c.peakRate);
        EXPECT_EQ(shape.framesPerFragment, 1u);
    }
}
