/*
 * Loads libpulse at run time and fills a table of its functions, all or nothing: one missing
 * symbol makes the result null.
 */
#include "audio/pulse/pulse_library.h"

#include <dlfcn.h>

namespace audio::pulse {
namespace {

PulseLibrary* open() {
    void* handle = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    static PulseLibrary library;
    bool complete = true;
#define ONDRAVELT_PULSE_RESOLVE(name)                                                     \
    library.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));             \
    complete = complete && library.name != nullptr;
    ONDRAVELT_PULSE_FUNCTIONS(ONDRAVELT_PULSE_RESOLVE)
#undef ONDRAVELT_PULSE_RESOLVE
    return complete ? &library : nullptr;
}

}  // namespace

const PulseLibrary* openPulseLibrary() {
    // The static initialiser runs once, even with several threads calling; a failed load is
    // remembered and not retried.
    static PulseLibrary* const library = open();
    return library;
}

}  // namespace audio::pulse
