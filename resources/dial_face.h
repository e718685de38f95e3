// The meter window's dial face: the picture each frame starts from before captions and needles.
#pragma once

#include "toolkit/bitmap.h"

namespace resources {

// 100 x 100, opaque inside the disc around the needles' pivot (50, 50); the corners outside the
// disc are white with alpha 0.
tk::Bitmap dialFace();

}  // namespace resources
