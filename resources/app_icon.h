// The program's icon: the meter itself, face, captions and both needles.
#pragma once

#include "toolkit/bitmap.h"

namespace resources {

// 64 x 64, straight alpha, transparent outside the disc.
tk::Bitmap appIcon();

}  // namespace resources
