// Whether the desktop has a tray that shows the icon, from the names on the session bus and the
// XEmbed tray's selection. A status-notifier watcher's word is not enough: KDE's (in kded) goes on
// saying that a host is registered after the last one has gone (plasmashell quit, its System Tray
// widget removed). Hosts register with it under names of their own, so there a host is there only
// while such a name is owned. Other watchers (GNOME Shell's extension) are the host themselves,
// own no host name, and always say there is one: there the watcher is the host.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tk::qt {

// The names a status-notifier host owns while it runs: org.kde.StatusNotifierHost-<pid>[-<n>] or
// the same under org.freedesktop.
bool isStatusNotifierHostName(std::string_view name);
// The names whose coming and going can change the answer below.
bool concernsTrayHost(std::string_view name);

struct TraySightings {
    std::vector<std::string> busNames;  // the well-known names owned on the session bus
    bool watcherClaimsHost = false;     // the watcher's IsStatusNotifierHostRegistered
    bool watcherInKded = false;         // the watcher's connection also owns kded's name
    bool xembedTray = false;            // an XEmbed tray holds the screen's selection
};

bool trayHostPresent(const TraySightings& seen);

}  // namespace tk::qt
