// The Windows icon file for the program's executable.
#pragma once

#include <vector>

#include "toolkit/bitmap.h"

namespace resources {

// A .ico file holding `bitmap` as its one image: 32 bits per pixel with alpha, in the BMP layout
// (header with doubled height, rows bottom-up, then a 1-bit AND mask that marks the fully
// transparent pixels for painters that ignore alpha). Empty when the bitmap is empty or larger
// than the format's 256 x 256.
std::vector<unsigned char> icoBytes(const tk::Bitmap& bitmap);

}  // namespace resources
