/*
 * Turns a snapshot of bus names and flags into a yes or no without asking the bus itself.
 * TrayHostWatch::present() fills the snapshot, and concernsTrayHost() picks the names worth
 * keeping or reacting to.
 */
#include "toolkit/qt/tray_host_presence.h"

#include <algorithm>
#include <array>

namespace tk::qt {
namespace {

constexpr std::array<std::string_view, 2> kHostPrefixes{"org.kde.StatusNotifierHost-",
                                                        "org.freedesktop.StatusNotifierHost-"};
constexpr std::array<std::string_view, 3> kOtherNames{"org.kde.StatusNotifierWatcher", "org.kde.kded5",
                                                      "org.kde.kded6"};

}  // namespace

bool isStatusNotifierHostName(std::string_view name) {
    return std::any_of(kHostPrefixes.begin(), kHostPrefixes.end(), [name](std::string_view prefix) {
        // The size test refuses a bare prefix: something must follow the dash, as in
        // org.kde.StatusNotifierHost-4711.
        return name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix;
    });
}

bool concernsTrayHost(std::string_view name) {
    return isStatusNotifierHostName(name) || std::find(kOtherNames.begin(), kOtherNames.end(), name) != kOtherNames.end();
}

bool trayHostPresent(const TraySightings& seen) {
    if (seen.xembedTray) return true;
    const auto& names = seen.busNames;
    if (std::any_of(names.begin(), names.end(), [](const std::string& n) { return isStatusNotifierHostName(n); }))
        return true;
    // With a watcher in kded, only a host name found above can give yes.
    return seen.watcherClaimsHost && !seen.watcherInKded;
}

}  // namespace tk::qt
