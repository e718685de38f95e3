// The channels of a sink, as its node's properties name them, in SPA's channel ids.
#pragma once

#include <cstdint>
#include <vector>

namespace audio::pipewire {

// `channels`: the node's audio.channels ("2"); `positions`: its audio.position ("FL,FR", or a
// JSON array as "[ FL FR ]"); either
// may be missing. Positions win where both are there; a count alone gets the usual layout (mono,
// front left and right, then auxiliary channels); nothing at all, a stereo sink.
std::vector<std::uint32_t> sinkChannels(const char* channels, const char* positions);

}  // namespace audio::pipewire
