// The program's icon: the meter itself, face, captions and both needles.
#pragma once

#include "toolkit/bitmap.h"

namespace resources {

// 64 x 64, straight alpha, transparent outside the disc.
tk::Bitmap appIcon();

// The same picture drawn at `size` x `size` (not scaled from another size), for the desktop's icon
// themes. Below 48 pixels the captions are left out: they would only blur into the needles.
tk::Bitmap appIcon(int size);

}  // namespace resources
