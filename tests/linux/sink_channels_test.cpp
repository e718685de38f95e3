// A sink's channels from its node's properties, however the node spells them.
#include "audio/pipewire/sink_channels.h"

#include <spa/param/audio/raw.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using audio::pipewire::sinkChannels;
using Ids = std::vector<std::uint32_t>;

TEST(SinkChannels, ReadsThePositionsInEverySpellingAndFallsBackOnTheCount) {
    // Null stands for a property the node does not give; an empty positions string is tried as a
    // separate case.
    struct Case {
        const char* channels;
        const char* positions;
        Ids expected;
    };
    // Without positions the count decides: 1 gives MONO, 4 gives FL, FR, AUX0, AUX1, and no count
    // either gives stereo. In "FL,XX" the unknown name keeps its place as UNKNOWN, so the result
    // still has two channels.
    const Case cases[] = {
        {"2", "FL,FR", {SPA_AUDIO_CHANNEL_FL, SPA_AUDIO_CHANNEL_FR}},
        {nullptr, "[FL FR]", {SPA_AUDIO_CHANNEL_FL, SPA_AUDIO_CHANNEL_FR}},
        {nullptr, "[ FL, FR, FC, LFE, RL, RR ]",
         {SPA_AUDIO_CHANNEL_FL, SPA_AUDIO_CHANNEL_FR, SPA_AUDIO_CHANNEL_FC, SPA_AUDIO_CHANNEL_LFE, SPA_AUDIO_CHANNEL_RL,
          SPA_AUDIO_CHANNEL_RR}},
        {"1", "MONO", {SPA_AUDIO_CHANNEL_MONO}},
        {"1", nullptr, {SPA_AUDIO_CHANNEL_MONO}},
        {"4", "", {SPA_AUDIO_CHANNEL_FL, SPA_AUDIO_CHANNEL_FR, SPA_AUDIO_CHANNEL_AUX0, SPA_AUDIO_CHANNEL_AUX1}},
        {nullptr, nullptr, {SPA_AUDIO_CHANNEL_FL, SPA_AUDIO_CHANNEL_FR}},
        {"2", "FL,XX", {SPA_AUDIO_CHANNEL_FL, SPA_AUDIO_CHANNEL_UNKNOWN}},
    };
    for (const Case& c : cases) {
        // Both rows with null positions show the same trace; their expected ids tell them apart.
        SCOPED_TRACE(c.positions ? c.positions : "(no positions)");
        // Compares whole vectors, so order and length count too.
        EXPECT_EQ(sinkChannels(c.channels, c.positions), c.expected);
    }
}

}  // namespace
