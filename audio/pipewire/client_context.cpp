#include "audio/pipewire/client_context.h"

#include <pipewire/impl-module.h>
#include <pipewire/keys.h>
#include <pipewire/properties.h>
#include <pipewire/version.h>

#include <cstdio>
#include <cstdlib>
#include <tuple>

namespace audio::pipewire {
namespace {

// The client configuration before 1.3.81, without client-device and session-manager.
constexpr const char* kModules[] = {
    "libpipewire-module-protocol-native",
    "libpipewire-module-client-node",
    "libpipewire-module-adapter",
    "libpipewire-module-metadata",
};

}  // namespace

bool configSkipsModules(const char* version) {
    unsigned major = 0, minor = 0, micro = 0;
    if (!version || std::sscanf(version, "%u.%u.%u", &major, &minor, &micro) != 3) return false;
    return std::make_tuple(major, minor, micro) >= std::make_tuple(1u, 3u, 81u);
}

pw_context* newClientContext(pw_loop* loop) {
    pw_properties* props = pw_properties_new("module.client-device", "false", "module.session-manager", "false",
                                             nullptr);
    if (!props) return nullptr;
    // A configuration named in the environment is the user's choice: it is loaded as it is.
    const bool ownModules = !configSkipsModules(pw_get_library_version()) && !std::getenv("PIPEWIRE_CONFIG_NAME");
    if (ownModules) {
        pw_properties_set(props, PW_KEY_CONFIG_NAME, "null");
        // What the stock configuration's properties said; D-Bus served only the real-time
        // module, which these libraries' client configuration did not load.
        pw_properties_set(props, "log.level", "0");
        pw_properties_set(props, "support.dbus", "false");
    }
    pw_context* context = pw_context_new(loop, props, 0);
    if (!context || !ownModules) return context;
    if (pw_context_add_spa_lib(context, "audio.convert.*", "audioconvert/libspa-audioconvert") < 0 ||
        pw_context_add_spa_lib(context, "support.*", "support/libspa-support") < 0) {
        pw_context_destroy(context);
        return nullptr;
    }
    for (const char* module : kModules) {
        if (!pw_context_load_module(context, module, nullptr, nullptr)) {
            pw_context_destroy(context);
            return nullptr;
        }
    }
    return context;
}

}  // namespace audio::pipewire
