// Thick lines with round ends drawn straight into a 32-bit picture, without antialiasing: the
// needles' look, for canvases that compose the frame in memory.
#pragma once

#include <cstdint>

#include "toolkit/bitmap.h"

namespace tk {

// Sets every pixel whose centre lies within width/2 of the segment (x0, y0)-(x1, y1), pixel
// centres on integer coordinates; a width of 1 or less draws a 1-pixel-wide line. Clipped to the
// picture. Works row by row on the exact span, so its cost follows the pixels it sets.
void fillRoundLine(Bitmap& target, int x0, int y0, int x1, int y1, int width, std::uint32_t argb);

}  // namespace tk
