// The meter's dial face at any size: the coloured ring, the caption wedges and the needle fields.
// Shared by the window's face and the application icon, which draw it at their own sizes.
#pragma once

#include "resources/painter.h"

namespace resources {

struct DialGeometry {
    double centreX = 0;
    double centreY = 0;
    double radius = 0;          // outer edge of the ring
    double ringInner = 0;       // inner edge of the ring
    double separatorWidth = 1;  // the light lines between the ring's sectors
};

// The colour of the ring's sector that starts at 30 * sector degrees clockwise from 12 o'clock.
Rgba ringColour(int sector);

void paintDial(Painter& painter, const DialGeometry& geometry);

}  // namespace resources
