// Who runs on the X screen, read off the selections the EWMH and the system-tray protocol have
// them own: a compositing manager, and an XEmbed tray.
#pragma once

namespace tk::qt {

// True when some client owns the _NET_WM_CM_S<screen> selection of the screen Qt runs on: only
// then can a window have see-through pixels, and only then does it need them (a compositor may
// ignore a window's shape). False on platforms other than xcb.
bool compositingManagerRuns();

// True when an XEmbed tray holds the _NET_SYSTEM_TRAY_S<screen> selection of that screen. False on
// platforms other than xcb.
bool xembedTrayRuns();

}  // namespace tk::qt
