#include "toolkit/qt/x11_selections.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <string>

namespace tk::qt {
namespace {

// Whether some client owns the selection named `prefix` followed by the screen's number.
bool screenSelectionOwned(const char* prefix) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return false;
    // Qt connects to the screen $DISPLAY names, as xcb_connect does.
    int screen = 0;
    int display = 0;
    char* host = nullptr;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) screen = 0;
    std::free(host);

    const std::string name = prefix + std::to_string(screen);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(name.size()), name.c_str()), nullptr),
        &std::free);
    // An atom nobody has made yet is a selection nobody owns.
    if (!atom || atom->atom == XCB_ATOM_NONE) return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr), &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

}  // namespace

bool compositingManagerRuns() { return screenSelectionOwned("_NET_WM_CM_S"); }

bool xembedTrayRuns() { return screenSelectionOwned("_NET_SYSTEM_TRAY_S"); }

}  // namespace tk::qt
