// Keeps a stored window position where the user can see it.
#pragma once

#include <vector>

#include "toolkit/types.h"

namespace settings {

// The size of the visible dial, and the coordinate a position is pulled back to.
constexpr int kPositionMargin = 100;

// Treats the desktop as all monitors side by side from x = 0 and as tall as the lowest of them, and
// pulls Left or Top back to 100 when the dial would cross its right or bottom edge. Negative
// coordinates (monitors left of or above the primary one) are kept.
void keepOnMonitors(int& top, int& left, const std::vector<tk::MonitorInfo>& monitors);

// A meter with no taskbar button that sits on no monitor could only be brought back by editing the
// settings file (its monitor was unplugged, say). When the dial's centre lies on none of the
// monitors, it goes to 100, 100 from the first monitor's corner; otherwise it stays where it is.
void bringOntoAMonitor(int& top, int& left, const std::vector<tk::MonitorInfo>& monitors);

}  // namespace settings
