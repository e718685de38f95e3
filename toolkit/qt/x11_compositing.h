// Whether a compositing manager draws the X screen: only then can a window have see-through
// pixels, and only then does it need them (a compositor may ignore a window's shape).
#pragma once

namespace tk::qt {

// True when some client owns the _NET_WM_CM_S<screen> selection of the screen Qt runs on. False
// on platforms other than xcb.
bool compositingManagerRuns();

}  // namespace tk::qt
