/*
 * Turns pictures into GDI objects by way of a 32-bit DIB section whose pixels are written through
 * a plain pointer. createDib() makes the section; createPremultipliedBitmap() fills it with scaled
 * colours and passes the bitmap on, while createIcon() copies the pixels unchanged and needs the
 * section only until the icon is made.
 */
#include "toolkit/win32/dib.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace tk::win32 {

Dib createDib(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // negative: rows from the top, like tk::Bitmap
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    Dib dib;
    dib.bitmap.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dib.bitmap || !bits) throw std::runtime_error("CreateDIBSection failed");
    // The pixels belong to the bitmap, so this pointer is valid only as long as the bitmap lives.
    dib.bits = static_cast<std::uint32_t*>(bits);
    dib.width = width;
    dib.height = height;
    return dib;
}

UniqueBitmap createPremultipliedBitmap(const Bitmap& picture) {
    Dib dib = createDib(picture.width(), picture.height());
    // Rows of 32-bit pixels need no padding, so the whole picture can be walked as one run.
    const std::size_t count = static_cast<std::size_t>(picture.width()) * picture.height();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t argb = picture.data()[i];
        const std::uint32_t alpha = argb >> 24;
        // Adding 127 rounds to the nearest value: channel 255 at alpha 128 gives 32767 / 255 =
        // 128. Alpha 255 leaves a channel as it is, and alpha 0 makes it 0.
        auto scale = [alpha](std::uint32_t channel) { return (channel * alpha + 127) / 255; };
        dib.bits[i] = (alpha << 24) | (scale((argb >> 16) & 0xFF) << 16) | (scale((argb >> 8) & 0xFF) << 8) |
                      scale(argb & 0xFF);
    }
    return std::move(dib.bitmap);
}

UniqueIcon createIcon(const Bitmap& picture) {
    Dib color = createDib(picture.width(), picture.height());
    std::copy(picture.data(), picture.data() + static_cast<std::size_t>(picture.width()) * picture.height(),
              color.bits);
    // With a 32-bpp colour bitmap the alpha channel decides; the mask only has to exist. Its rows
    // are padded to 16 bits.
    const int maskStride = (picture.width() + 15) / 16 * 2;
    std::vector<BYTE> maskBits(static_cast<std::size_t>(maskStride) * picture.height(), 0);
    UniqueBitmap mask(CreateBitmap(picture.width(), picture.height(), 1, 1, maskBits.data()));

    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mask.get();
    info.hbmColor = color.bitmap.get();
    UniqueIcon icon(CreateIconIndirect(&info));
    if (!icon) throw std::runtime_error("CreateIconIndirect failed");
    return icon;
}

}  // namespace tk::win32
