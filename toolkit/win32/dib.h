// 32-bpp top-down DIB sections made from the core's bitmaps: the dial's picture, the menu images
// and the tray icon.
#pragma once

#include <windows.h>

#include <cstdint>

#include "toolkit/bitmap.h"
#include "toolkit/win32/win32_handles.h"

namespace tk::win32 {

struct Dib {
    UniqueBitmap bitmap;
    std::uint32_t* bits = nullptr;  // width * height pixels, 0xAARRGGBB, rows from the top
    int width = 0;
    int height = 0;
};

// Throws std::runtime_error when the system cannot make the section.
Dib createDib(int width, int height);

// Premultiplied ARGB, which menus need to draw a 32-bpp item bitmap with its transparency.
UniqueBitmap createPremultipliedBitmap(const Bitmap& picture);

// An icon with the picture's own alpha; the icon owns copies of the bitmaps.
UniqueIcon createIcon(const Bitmap& picture);

}  // namespace tk::win32
