// Whether the desktop has a tray, from what the session bus and the X server show: the hosts'
// own names count, a watcher's word counts only where the watcher is the host itself.
#include "toolkit/qt/tray_host_presence.h"

#include <gtest/gtest.h>

namespace {

using tk::qt::concernsTrayHost;
using tk::qt::trayHostPresent;
using tk::qt::TraySightings;

// Three sightings can settle the answer: a complete host name, an XEmbed tray, or a watcher's
// claim made with no kded behind it. The first two are enough alone, even beside a kded watcher.
TEST(TrayHostPresence, GoesByHostNamesAndTrustsOnlyAWatcherOutsideKded) {
    struct Case {
        const char* desktop;
        // In the rows' order: the bus names seen, the watcher's claim to have a host, whether kded
        // is behind that watcher, and whether an XEmbed tray exists.
        TraySightings seen;
        bool present;
    };
    // Some rows differ in one input: the two plasmashell rows share the flags true, true, false,
    // so losing StatusNotifierHost-812 alone turns the answer to false.
    const Case cases[] = {
        {"nothing at all", {{}, false, false, false}, false},
        {"plasmashell running", {{"org.kde.StatusNotifierWatcher", "org.kde.kded5", "org.kde.StatusNotifierHost-812"}, true, true, false}, true},
        {"plasmashell quit: kded's watcher still claims a host",
         {{"org.kde.StatusNotifierWatcher", "org.kde.kded5"}, true, true, false}, false},
        {"Plasma 6's kded", {{"org.kde.StatusNotifierWatcher", "org.kde.kded6"}, true, true, false}, false},
        {"a host under the freedesktop name", {{"org.freedesktop.StatusNotifierHost-77-1"}, false, false, false}, true},
        {"a host name's prefix alone is no host", {{"org.kde.StatusNotifierHost-"}, false, false, false}, false},
        {"a lookalike name", {{"org.kde.StatusNotifierHostess-1"}, false, false, false}, false},
        {"GNOME's extension: the watcher is the host", {{"org.kde.StatusNotifierWatcher"}, true, false, false}, true},
        {"a watcher that says no host", {{"org.kde.StatusNotifierWatcher"}, false, false, false}, false},
        {"an XEmbed tray alone (trayer)", {{}, false, false, true}, true},
        {"an XEmbed tray beside kded's empty watcher", {{"org.kde.StatusNotifierWatcher", "org.kde.kded5"}, true, true, true}, true},
    };
    // EXPECT rather than ASSERT, so one wrong row doesn't hide the later ones.
    for (const Case& c : cases) EXPECT_EQ(trayHostPresent(c.seen), c.present) << c.desktop;
}

TEST(TrayHostPresence, FollowsOnlyTheNamesThatCanChangeTheAnswer) {
    EXPECT_TRUE(concernsTrayHost("org.kde.StatusNotifierHost-4005"));
    EXPECT_TRUE(concernsTrayHost("org.freedesktop.StatusNotifierHost-4005-2"));
    EXPECT_TRUE(concernsTrayHost("org.kde.StatusNotifierWatcher"));
    // kded's coming or going decides whether a watcher's claim counts, so its name matters though
    // it is no host.
    EXPECT_TRUE(concernsTrayHost("org.kde.kded5"));
    EXPECT_TRUE(concernsTrayHost("org.kde.kded6"));
    EXPECT_FALSE(concernsTrayHost("org.kde.StatusNotifierItem-4005-1"));  // the meter's own item
    // A unique connection name, which the bus gives to every client.
    EXPECT_FALSE(concernsTrayHost(":1.42"));
    EXPECT_FALSE(concernsTrayHost("org.kde.plasmashell"));
}

}  // namespace
