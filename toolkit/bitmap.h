// A plain 32-bit picture in memory: what the dial face, the menu images and the icon are made of.
#pragma once

#include <cstdint>
#include <vector>

namespace tk {

// Pixels are 0xAARRGGBB words, row by row from the top: the same bytes as a top-down 32-bpp
// Windows DIB and as QImage::Format_ARGB32 on a little-endian machine, so backends can copy
// them without conversion.
class Bitmap {
public:
    Bitmap() = default;
    Bitmap(int width, int height, std::uint32_t fill = 0)
        : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, fill) {}

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return pixels_.empty(); }

    std::uint32_t pixel(int x, int y) const { return pixels_[index(x, y)]; }
    void setPixel(int x, int y, std::uint32_t argb) { pixels_[index(x, y)] = argb; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    const std::uint32_t* data() const { return pixels_.data(); }
    std::uint32_t* data() { return pixels_.data(); }

    bool operator==(const Bitmap& other) const {
        return width_ == other.width_ && height_ == other.height_ && pixels_ == other.pixels_;
    }
    bool operator!=(const Bitmap& other) const { return !(*this == other); }

private:
    std::size_t index(int x, int y) const { return static_cast<std::size_t>(y) * width_ + x; }

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;
};

// 0xRRGGBB colour with full alpha as a pixel.
constexpr std::uint32_t opaque(std::uint32_t rgb) { return 0xFF000000u | (rgb & 0xFFFFFFu); }

}  // namespace tk
