/*
 * Works out a sink's channel ids from two property strings: named positions are looked up in SPA's
 * table, and without any name the count picks a layout.
 */
#include "audio/pipewire/sink_channels.h"

#include <spa/debug/types.h>
#include <spa/param/audio/raw.h>
#include <spa/param/audio/type-info.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace audio::pipewire {
namespace {

std::uint32_t channelNamed(const std::string& name) {
    for (const spa_type_info* info = spa_type_audio_channel; info->name; ++info) {
        // The table holds full names such as "Spa:Enum:AudioChannel:FL"; only the part after the
        // last colon is compared.
        if (name == spa_debug_type_short_name(info->name)) return info->type;
    }
    return SPA_AUDIO_CHANNEL_UNKNOWN;
}

}  // namespace

std::vector<std::uint32_t> sinkChannels(const char* channels, const char* positions) {
    std::vector<std::uint32_t> ids;
    if (positions && *positions) {
        // "FL,FR" as pactl's sinks say it, "[ FL FR ]" or "[FL, FR]" as a JSON array.
        std::string list(positions);
        for (char& ch : list) {
            if (ch == '[' || ch == ']' || ch == ',' || ch == '"') ch = ' ';
        }
        std::stringstream words(list);
        std::string name;
        while (words >> name && ids.size() < SPA_AUDIO_MAX_CHANNELS) ids.push_back(channelNamed(name));
        // A list of nothing but separators, such as "[]", yields no names and falls through to the
        // count.
        if (!ids.empty()) return ids;
    }
    const long count = channels ? std::strtol(channels, nullptr, 10) : 0;
    if (count == 1) return {SPA_AUDIO_CHANNEL_MONO};
    ids = {SPA_AUDIO_CHANNEL_FL, SPA_AUDIO_CHANNEL_FR};
    // A count of 4 gives FL, FR, AUX0, AUX1; 0, 2 or unreadable text stays stereo.
    for (long c = 2; c < count && c < SPA_AUDIO_MAX_CHANNELS; ++c) {
        ids.push_back(SPA_AUDIO_CHANNEL_AUX0 + static_cast<std::uint32_t>(c - 2));
    }
    return ids;
}

}  // namespace audio::pipewire
