// Window states Qt has no call for, through xcb: the EWMH states for no taskbar and no pager entry,
// the utility window type,
// the ICCCM state the window manager gives the window, whether it is on the screen, taking it off
// and back behind Qt's back, and asking for its place.
#pragma once

#include <QWidget>
#include <optional>

namespace tk::qt {

// Adds or removes _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER. On a window that is not
// mapped the property is written directly, merged with what is there (the window manager reads it
// when the window maps, and Qt merges its own states into it); on a mapped window the window
// manager is asked with the EWMH client message. Does nothing on platforms other than xcb.
void setSkipTaskbar(QWidget& window, bool skip);

// Adds _NET_WM_WINDOW_TYPE_UTILITY after the types Qt set, or takes it out. Window managers that go
// by the first type they know (openbox, xfwm4, kwin, i3) keep taking the window for the normal one
// Qt names first (kwin would not minimise a utility window); awesome, which takes the most special
// type listed, floats it without a title bar. (Qt's own tool window would also be transient for
// the program's group.) Does nothing on platforms other than xcb.
void setUtilityType(QWidget& window, bool utility);

// WM_STATE as the window manager last set it; Unknown where there is no X connection.
enum class WmState { Unknown, Withdrawn, Normal, Iconic };
WmState wmState(QWidget& window);

// Whether the native window is on the screen (mapped, and its ancestors too); false where there
// is no X connection.
bool nativeViewable(QWidget& window);

// Withdraws the native window from the screen (ICCCM: unmapped, and the window manager told), or
// maps it again, behind Qt's back: Qt still holds it shown. For a dialog in a modal loop, which
// Qt's own hide would end. False where there is no X connection.
bool setNativeMapped(QWidget& window, bool mapped);

// Asks for the native window at (x, y) of the screen in the display's pixels, through the window
// manager once it manages the window; false where there is no X connection. The place is the
// window's own corner, inside any X border the window manager gave it (bspwm's), which a request
// would otherwise put there. With staticGravity the window's gravity is set static first, so that
// a window manager that frames it takes the place for the window's corner, not the frame's (a
// window Qt placed by its frame has north-west gravity).
bool requestNativePosition(QWidget& window, QPoint place, bool staticGravity = false);

// Where the native window's own corner is on the screen while it is on the screen; nothing where it
// is not, or where there is no X connection. Qt's idea of it may be off by bspwm's X border once
// the window has been moved.
std::optional<QPoint> nativePlace(QWidget& window);

}  // namespace tk::qt
