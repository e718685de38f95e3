// Window states Qt has no call for, through xcb: the EWMH states for no taskbar and no pager entry,
// the ICCCM state the window manager gives the window, whether it is on the screen, taking it off
// and back behind Qt's back, and asking for its place.
#pragma once

#include <QWidget>

namespace tk::qt {

// Adds or removes _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER. On a window that is not
// mapped the property is written directly, merged with what is there (the window manager reads it
// when the window maps, and Qt merges its own states into it); on a mapped window the window
// manager is asked with the EWMH client message. Does nothing on platforms other than xcb.
void setSkipTaskbar(QWidget& window, bool skip);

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
// manager once it manages the window; false where there is no X connection.
bool requestNativePosition(QWidget& window, QPoint place);

}  // namespace tk::qt
