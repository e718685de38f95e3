#include "audio/pulse/stream_shape.h"

#include <cstdio>

namespace audio::pulse {
namespace {

// The version in "... (on PipeWire 0.3.65)", or false when the server is not PipeWire's.
bool pipewireVersion(const std::string& serverName, int& major, int& minor, int& micro) {
    const std::string::size_type at = serverName.find("on PipeWire ");
    if (at == std::string::npos) return false;
    major = minor = micro = 0;
    return std::sscanf(serverName.c_str() + at + 12, "%d.%d.%d", &major, &minor, &micro) >= 2;
}

}  // namespace

StreamShape streamShapeFor(const std::string& serverName) {
    int major = 0, minor = 0, micro = 0;
    if (pipewireVersion(serverName, major, minor, micro)) {
        const bool brokenPeaks = major == 0 && (minor < 3 || (minor == 3 && micro < 73));
        // 50 ms either way, and shown as they arrive: the stream's interpolated time on PipeWire
        // drifts and jumps (by 130 ms seen on 1.4), so it cannot place a peak.
        return brokenPeaks ? StreamShape{20, 1, false} : StreamShape{100, 5, false};
    }
    // PipeWire of a version we cannot read: the safe shape.
    if (serverName.find("PipeWire") != std::string::npos) return StreamShape{20, 1, false};
    // PulseAudio: a fragment of 8 ms.
    return StreamShape{125, 1, true};
}

}  // namespace audio::pulse
