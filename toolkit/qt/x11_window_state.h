// EWMH window states Qt has no call for (no taskbar and no pager entry), set through xcb.
#pragma once

#include <QWidget>

namespace tk::qt {

// Adds or removes _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER. On a window that is not
// mapped the property is written directly, merged with what is there (the window manager reads it
// when the window maps, and Qt merges its own states into it); on a mapped window the window
// manager is asked with the EWMH client message. Does nothing on platforms other than xcb.
void setSkipTaskbar(QWidget& window, bool skip);

}  // namespace tk::qt
