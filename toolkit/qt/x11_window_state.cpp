#include "toolkit/qt/x11_window_state.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <vector>

namespace tk::qt {
namespace {

// xcb hands its replies over as malloc'ed memory that the caller must release with free(), so the
// default delete would be wrong here.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

// The 0 asks the server to create the atom if nobody has yet, so a name can be written even when
// this program is the first to use it. XCB_ATOM_NONE then means the request itself failed.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_window_t rootOf(xcb_connection_t* c, xcb_window_t window) {
    const XcbReply<xcb_get_geometry_reply_t> reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    return reply ? reply->root : xcb_window_t{XCB_WINDOW_NONE};
}

std::vector<xcb_atom_t> currentAtoms(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    std::vector<xcb_atom_t> states;
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_ATOM_ATOM, 0, 1024), nullptr));
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        states.assign(atoms, atoms + xcb_get_property_value_length(reply.get()) / sizeof(xcb_atom_t));
    }
    return states;
}

xcb_connection_t* connection() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    // Other platforms (offscreen among them) may answer with an interface but no X connection.
    return x11 ? x11->connection() : nullptr;
}

// The window Qt maps now: after its flags change, Qt may make a new native window at the next show,
// which QWidget::winId does not report.
xcb_window_t nativeWindow(QWidget& window) {
    // This must come first: windowHandle() is null for a widget that has no native window yet.
    window.winId();  // creates it if need be
    return static_cast<xcb_window_t>(window.windowHandle()->winId());
}

// Sets the window's gravity in WM_NORMAL_HINTS to static: a request for a place is then one for the
// window's own corner, not its frame's (ICCCM 4.1.2.3).
void useStaticGravity(xcb_connection_t* c, xcb_window_t window) {
    constexpr uint32_t kWinGravityFlag = 1u << 9;  // PWinGravity
    constexpr uint32_t kStaticGravity = 10;
    constexpr uint32_t kFields = 18;  // WM_SIZE_HINTS: flags, 4 obsolete, then 13 more
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, kFields), nullptr));
    uint32_t hints[kFields] = {};
    if (reply && reply->format == 32)
        std::memcpy(hints, xcb_get_property_value(reply.get()),
                    std::min<std::size_t>(sizeof hints, static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))));
    if ((hints[0] & kWinGravityFlag) && hints[17] == kStaticGravity) return;
    hints[0] |= kWinGravityFlag;
    hints[17] = kStaticGravity;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                        kFields, hints);
}

}  // namespace

void setSkipTaskbar(QWidget& window, bool skip) {
    xcb_connection_t* c = connection();
    if (!c) return;
    const xcb_window_t id = nativeWindow(window);
    const xcb_atom_t netWmState = atom(c, "_NET_WM_STATE");
    const xcb_atom_t ours[] = {atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), atom(c, "_NET_WM_STATE_SKIP_PAGER")};

    if (!window.isVisible()) {
        std::vector<xcb_atom_t> states = currentAtoms(c, id, netWmState);
        for (xcb_atom_t a : ours) {
            const auto it = std::find(states.begin(), states.end(), a);
            if (skip && it == states.end()) states.push_back(a);
            if (!skip && it != states.end()) states.erase(it);
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, netWmState, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(states.size()), states.data());
    } else {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = netWmState;
        event.data.data32[0] = skip ? 1 : 0;  // _NET_WM_STATE_ADD or _NET_WM_STATE_REMOVE
        event.data.data32[1] = ours[0];
        event.data.data32[2] = ours[1];
        event.data.data32[3] = 1;  // source: a normal application
        xcb_send_event(c, 0, rootOf(c, id),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }
    xcb_flush(c);
}

void setUtilityType(QWidget& window, bool utility) {
    xcb_connection_t* c = connection();
    if (!c) return;
    const xcb_window_t id = nativeWindow(window);
    const xcb_atom_t netWmWindowType = atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t utilityType = atom(c, "_NET_WM_WINDOW_TYPE_UTILITY");
    std::vector<xcb_atom_t> types = currentAtoms(c, id, netWmWindowType);
    const bool last = !types.empty() && types.back() == utilityType;
    if (last == utility && std::count(types.begin(), types.end(), utilityType) == (utility ? 1 : 0)) return;
    types.erase(std::remove(types.begin(), types.end(), utilityType), types.end());
    if (utility) types.push_back(utilityType);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, netWmWindowType, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(types.size()), types.data());
    xcb_flush(c);
}

WmState wmState(QWidget& window) {
    xcb_connection_t* c = connection();
    if (!c) return WmState::Unknown;
    const xcb_atom_t wmStateAtom = atom(c, "WM_STATE");
    // WM_STATE serves as both the property's name and its type. With another type the server sends
    // no value, so the length check below sees 0 and the answer is Withdrawn.
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, nativeWindow(window), wmStateAtom, wmStateAtom, 0, 2),
        nullptr));
    // A window manager may delete the property of a window it no longer manages.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return WmState::Withdrawn;
    switch (*static_cast<const uint32_t*>(xcb_get_property_value(reply.get()))) {
        case 1: return WmState::Normal;  // NormalState
        case 3: return WmState::Iconic;  // IconicState
        default: return WmState::Withdrawn;
    }
}

bool nativeViewable(QWidget& window) {
    xcb_connection_t* c = connection();
    if (!c) return false;
    const XcbReply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, nativeWindow(window)), nullptr));
    // A window that is mapped under an unmapped ancestor is reported as unviewable, so it counts
    // as false here, as does a failed query.
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

// True means that the request was sent, not that the window has already changed: the server, and a
// window manager if there is one, act on it later.
bool setNativeMapped(QWidget& window, bool mapped) {
    xcb_connection_t* c = connection();
    if (!c) return false;
    const xcb_window_t id = nativeWindow(window);
    if (mapped) {
        xcb_map_window(c, id);
    } else {
        xcb_unmap_window(c, id);
        // The synthetic UnmapNotify tells a window manager that has not reparented the window
        // (and so sees no real one) that it is withdrawn.
        xcb_unmap_notify_event_t event{};
        event.response_type = XCB_UNMAP_NOTIFY;
        event.event = rootOf(c, id);
        event.window = id;
        event.from_configure = 0;
        xcb_send_event(c, 0, event.event,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }
    xcb_flush(c);
    return true;
}

bool requestNativePosition(QWidget& window, QPoint place, bool staticGravity) {
    xcb_connection_t* c = connection();
    if (!c) return false;
    const xcb_window_t id = nativeWindow(window);
    const XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
    // With static gravity the window manager places the window's own corner itself.
    const int border = geometry && !staticGravity ? geometry->border_width : 0;
    if (staticGravity) useStaticGravity(c, id);
    const uint32_t xy[] = {static_cast<uint32_t>(place.x() - border), static_cast<uint32_t>(place.y() - border)};
    xcb_configure_window(c, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, xy);
    xcb_flush(c);
    return true;
}

std::optional<QPoint> nativePlace(QWidget& window) {
    if (!nativeViewable(window)) return std::nullopt;
    xcb_connection_t* c = connection();
    const xcb_window_t id = nativeWindow(window);
    const xcb_window_t root = rootOf(c, id);
    const XcbReply<xcb_translate_coordinates_reply_t> reply(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root, 0, 0), nullptr));
    if (!reply) return std::nullopt;
    return QPoint(reply->dst_x, reply->dst_y);
}

}  // namespace tk::qt
