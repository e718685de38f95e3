/*
 * Finds the work area by asking the X server for two root window properties in turn: the number of
 * the current desktop, then that desktop's four values. cardinals() turns a missing or mistyped
 * property into null, and x11WorkArea() turns a missing area into an empty rectangle, which
 * availableOnScreen() takes as no limit.
 */
#include "toolkit/qt/x11_work_area.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tk::qt {
namespace {

template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// The 1 looks the atom up without creating it. XCB_ATOM_NONE then also covers a name nobody has
// used, and cardinals() can skip the second request.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The root's CARDINAL property as 32-bit values, from `offset` on, at most `count` of them.
XcbReply<xcb_get_property_reply_t> cardinals(xcb_connection_t* c, xcb_window_t root, const char* name,
                                             uint32_t offset, uint32_t count) {
    const xcb_atom_t property = atom(c, name);
    if (property == XCB_ATOM_NONE) return XcbReply<xcb_get_property_reply_t>(nullptr, &std::free);
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, property, XCB_ATOM_CARDINAL, offset, count), nullptr),
        &std::free);
    if (reply && (reply->format != 32 || reply->type != XCB_ATOM_CARDINAL)) reply.reset();
    return reply;
}

}  // namespace

QRect x11WorkArea() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return QRect();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Stays 0, the first desktop, where the window manager does not state a current one.
    uint32_t desktop = 0;
    if (const auto current = cardinals(c, root, "_NET_CURRENT_DESKTOP", 0, 1);
        current && xcb_get_property_value_length(current.get()) == 4)
        std::memcpy(&desktop, xcb_get_property_value(current.get()), 4);
    // Four values per desktop: x, y, width, height.
    const auto area = cardinals(c, root, "_NET_WORKAREA", desktop * 4, 4);
    // Property offsets count 32-bit values, so desktop 2 starts at value 8. A list too short for
    // this desktop does not yield the full 16 bytes and counts as no work area.
    if (!area || xcb_get_property_value_length(area.get()) != 16) return QRect();
    uint32_t v[4];
    std::memcpy(v, xcb_get_property_value(area.get()), sizeof v);
    return QRect(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]));
}

// An available area of 1920x1080 at (0, 0) and a work area of 3840x1050 at (0, 30) give 1920x1050
// at (0, 30).
QRect availableOnScreen(const QRect& available) {
    const QRect both = available & x11WorkArea();
    return both.isEmpty() ? available : both;
}

}  // namespace tk::qt
