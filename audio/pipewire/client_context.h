// The client side of the connection: a pw_context that loads only what a capture stream needs.
// The stock client configuration also loads the modules for exporting devices and for the
// session manager's objects (~0.4 MB resident between them); the meter uses neither.
#pragma once

#include <pipewire/context.h>
#include <pipewire/loop.h>

namespace audio::pipewire {

// Whether the library's own client configuration lets a context leave modules out (the
// conditions on its module list, "module.<name> = false", came with 1.3.81). `version` is what
// pw_get_library_version() says.
bool configSkipsModules(const char* version);

// A context on `loop` with the protocol, the client node, the adapter and the metadata, plus
// whatever the configuration adds where it decides (real-time scheduling from 1.3.81). Older
// libraries load no configuration file, unless PIPEWIRE_CONFIG_NAME names one, and get those
// four modules, which is what their client configuration loads but for the two left out.
// Null on failure.
pw_context* newClientContext(pw_loop* loop);

}  // namespace audio::pipewire
