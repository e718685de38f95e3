// The menu's images: equally sized pictures addressed by index.
#pragma once

#include <vector>

#include "toolkit/bitmap.h"

namespace tk {

struct ImageList {
    int width = 16;
    int height = 16;
    std::vector<Bitmap> images;
};

}  // namespace tk
