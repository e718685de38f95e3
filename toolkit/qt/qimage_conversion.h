// tk::Bitmap to QImage and back: the same 0xAARRGGBB words on both sides.
#pragma once

#include <QImage>

#include "toolkit/bitmap.h"

namespace tk::qt {

// Pictures shown by images ignore alpha; icons and menu images use it, unless every pixel has
// alpha 0, which marks a picture made without an alpha channel (then it is drawn opaque).
enum class Alpha { Ignore, Use };

QImage toQImage(const Bitmap& bitmap, Alpha alpha);

// Copies `bitmap` into `image` as opaque pixels, reusing the image's memory when the size matches.
void copyOpaque(const Bitmap& bitmap, QImage& image);

Bitmap toBitmap(const QImage& image);

}  // namespace tk::qt
