// The pixel rows of an elliptic window region, as the Windows build gets them from
// CreateEllipticRgn: the same disc on every platform, down to the last pixel.
#pragma once

#include <vector>

namespace tk::qt {

struct RegionRow {
    int y;
    int left;   // first pixel inside
    int right;  // first pixel past the row
};

// Rows of the ellipse inscribed in (left, top)-(right, bottom). As with GDI, the right and bottom
// edges fall outside, and a rectangle too narrow for an ellipse gives the rectangle itself.
std::vector<RegionRow> ellipticRegionRows(int left, int top, int right, int bottom);

}  // namespace tk::qt
