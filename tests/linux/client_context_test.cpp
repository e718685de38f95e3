// Which libraries' client configuration can leave modules out by itself.
#include "audio/pipewire/client_context.h"

#include <gtest/gtest.h>

namespace {

TEST(PipeWireClientContext, LeavesModulesToTheConfigurationFrom1_3_81) {
    struct Case {
        const char* version;
        bool skips;
    };
    // "1.10.0" must give true although as text it sorts before "1.3.81", so comparing strings
    // would fail here; a version without a patch number, empty or null gives false.
    const Case cases[] = {
        {"0.3.65", false}, {"1.2.7", false},  {"1.3.80", false}, {"1.3.81", true}, {"1.4.2", true},
        {"1.10.0", true},  {"2.0.0", true},   {"0.4.0", false},  {"1.3", false},   {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        // Every row shares one expectation, so the trace tells which version failed.
        SCOPED_TRACE(c.version ? c.version : "(none)");
        EXPECT_EQ(audio::pipewire::configSkipsModules(c.version), c.skips);
    }
}

}  // namespace
