// The notification-area icon: a picture, a tip, a menu for the right button, and mouse presses.
#pragma once

#include <functional>
#include <string>

#include "toolkit/bitmap.h"
#include "toolkit/types.h"

namespace tk {

class PopupMenu;

class TrayIcon {
public:
    virtual ~TrayIcon() = default;

    virtual void setIcon(const Bitmap& icon) = 0;
    virtual void setHint(const std::string& hint) = 0;
    // A right release brings the application to the foreground and opens this menu at the pointer.
    virtual void setPopupMenu(PopupMenu* menu) = 0;
    // Visible means present in the notification area; it comes back if the tray host restarts.
    virtual void setVisible(bool visible) = 0;

    // Whether a tray host (a panel's notification area) is there to show the icon. Some desktops
    // have none, and a panel may be quit or restarted at any time.
    virtual bool hostAvailable() const = 0;
    // Told when the host comes or goes. A backend that must poll for it polls only while a window
    // of the program is minimised, when the icon is the only way back to it.
    std::function<void(bool available)> onHostAvailabilityChanged;

    // Presses only; the second press of a double click does not arrive here.
    std::function<void(MouseButton, ShiftState, int x, int y)> onMouseDown;
};

}  // namespace tk
