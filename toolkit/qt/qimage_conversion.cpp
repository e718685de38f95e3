/*
 * Copies pictures between Bitmap and QImage, a row at a time, because QImage hands out its memory
 * by scan line while a Bitmap's rows lie back to back. Towards Qt, a picture goes out either as
 * opaque RGB32 or with its alpha as ARGB32.
 */
#include "toolkit/qt/qimage_conversion.h"

#include <algorithm>
#include <cstring>

namespace tk::qt {
namespace {

// One pixel with non-zero alpha is enough, and the scan stops there.
bool anyAlpha(const Bitmap& bitmap) {
    const std::uint32_t* p = bitmap.data();
    return std::any_of(p, p + static_cast<std::size_t>(bitmap.width()) * bitmap.height(),
                       [](std::uint32_t px) { return (px >> 24) != 0; });
}

}  // namespace

void copyOpaque(const Bitmap& bitmap, QImage& image) {
    // A default-constructed QImage fails this test too, which is how toQImage gets its buffer
    // allocated.
    if (image.width() != bitmap.width() || image.height() != bitmap.height() ||
        image.format() != QImage::Format_RGB32) {
        image = QImage(bitmap.width(), bitmap.height(), QImage::Format_RGB32);
    }
    for (int y = 0; y < bitmap.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        const std::uint32_t* src = bitmap.data() + static_cast<std::size_t>(y) * bitmap.width();
        // Forces the alpha byte: 0x00123456 is stored as 0xFF123456.
        for (int x = 0; x < bitmap.width(); ++x) row[x] = src[x] | 0xFF000000u;
    }
}

QImage toQImage(const Bitmap& bitmap, Alpha alpha) {
    if (bitmap.empty()) return {};
    if (alpha == Alpha::Ignore || !anyAlpha(bitmap)) {
        QImage image;
        copyOpaque(bitmap, image);
        return image;
    }
    QImage image(bitmap.width(), bitmap.height(), QImage::Format_ARGB32);
    for (int y = 0; y < bitmap.height(); ++y) {
        std::memcpy(image.scanLine(y), bitmap.data() + static_cast<std::size_t>(y) * bitmap.width(),
                    static_cast<std::size_t>(bitmap.width()) * 4);
    }
    return image;
}

Bitmap toBitmap(const QImage& image) {
    // After this conversion each pixel is one 32-bit word, whatever the source format, so whole
    // rows can be copied below.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    Bitmap bitmap(argb.width(), argb.height());
    for (int y = 0; y < argb.height(); ++y) {
        std::memcpy(bitmap.data() + static_cast<std::size_t>(y) * argb.width(), argb.constScanLine(y),
                    static_cast<std::size_t>(argb.width()) * 4);
    }
    return bitmap;
}

}  // namespace tk::qt
