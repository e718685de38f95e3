// The context menu's 16 x 16 images, in the order the menu items refer to them.
#pragma once

#include "toolkit/image_list.h"

namespace resources {

// 0 a hand (stay on top), 1 a red arrow pointing down (minimise), 2 a red question mark over an
// open book (version and help), 3 a door (exit). Transparent backgrounds.
tk::ImageList menuImages();

}  // namespace resources
