// Saving a bitmap as a PNG file, for looking at the pictures we draw.
#pragma once

#include <string>
#include <vector>

#include "toolkit/bitmap.h"

namespace resources {

// 8-bit RGBA PNG with straight alpha, deflated with zlib; empty if zlib fails.
std::vector<unsigned char> pngBytes(const tk::Bitmap& bitmap);

// False when the file cannot be written completely.
bool writePng(const tk::Bitmap& bitmap, const std::string& path);

}  // namespace resources
