// ICO encoding: ICONDIR, one ICONDIRENTRY, BITMAPINFOHEADER, colour rows, AND mask.
#include "resources/ico_writer.h"

#include <cstdint>

namespace resources {

namespace {

using Bytes = std::vector<unsigned char>;

void put16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

void put32(Bytes& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

}  // namespace

std::vector<unsigned char> icoBytes(const tk::Bitmap& bitmap) {
    const int width = bitmap.width(), height = bitmap.height();
    if (bitmap.empty() || width > 256 || height > 256) return {};

    constexpr std::uint32_t kDirectorySize = 6 + 16;
    constexpr std::uint32_t kInfoHeaderSize = 40;
    const std::uint32_t maskStride = (static_cast<std::uint32_t>(width) + 31) / 32 * 4;
    const std::uint32_t colourSize = 4u * width * height;
    const std::uint32_t maskSize = maskStride * height;
    const std::uint32_t imageSize = kInfoHeaderSize + colourSize + maskSize;

    Bytes out;
    out.reserve(kDirectorySize + imageSize);
    put16(out, 0);  // reserved
    put16(out, 1);  // icon, not cursor
    put16(out, 1);  // one image
    out.push_back(static_cast<unsigned char>(width == 256 ? 0 : width));
    out.push_back(static_cast<unsigned char>(height == 256 ? 0 : height));
    out.push_back(0);  // no palette
    out.push_back(0);  // reserved
    put16(out, 1);     // colour planes
    put16(out, 32);    // bits per pixel
    put32(out, imageSize);
    put32(out, kDirectorySize);

    put32(out, kInfoHeaderSize);
    put32(out, static_cast<std::uint32_t>(width));
    put32(out, static_cast<std::uint32_t>(height) * 2);  // colour rows and mask rows together
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);  // BI_RGB
    put32(out, colourSize + maskSize);
    put32(out, 0);  // horizontal resolution
    put32(out, 0);  // vertical resolution
    put32(out, 0);  // colours used
    put32(out, 0);  // important colours

    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) put32(out, bitmap.pixel(x, y));  // B, G, R, A in memory
    }
    for (int y = height - 1; y >= 0; --y) {
        Bytes row(maskStride, 0);
        for (int x = 0; x < width; ++x) {
            if ((bitmap.pixel(x, y) >> 24) == 0) row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace resources
