// The window manager's work area on X11 (the screen less its panels), as it states it in
// _NET_WORKAREA. Qt leaves that out of a screen's available geometry when there are several
// monitors, where a window manager still keeps windows out of the panels' struts.
#pragma once

#include <QRect>

namespace tk::qt {

// The work area of the current desktop, in screen pixels; an empty rectangle off xcb or where the
// window manager states none.
QRect x11WorkArea();

// The part of `screen`'s available geometry that also lies in the work area (all of it where
// there is no stated work area, or where the two do not meet).
QRect availableOnScreen(const QRect& available);

}  // namespace tk::qt
