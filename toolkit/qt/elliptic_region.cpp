// Ellipse rasterisation with integer error terms (Bresenham-style midpoint stepping over one
// quadrant, mirrored), tuned to give GDI's rows for the same rectangle.
#include "toolkit/qt/elliptic_region.h"

#include <algorithm>
#include <cstdint>

namespace tk::qt {

std::vector<RegionRow> ellipticRegionRows(int left, int top, int right, int bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // GDI leaves out one more pixel at the right and bottom than the rectangle's exclusive edges.
    --right;
    --bottom;
    const int width = right - left;
    const int height = bottom - top;

    std::vector<RegionRow> rows;
    if (width < 2 || height < 2) {
        // The plain rectangle, normalised again since the cut above can invert an empty one.
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
        if (left == right) return rows;
        for (int y = top; y < bottom; ++y) rows.push_back({y, left, right});
        return rows;
    }

    rows.resize(static_cast<std::size_t>(height));
    // Step through the lower half from the middle row outwards, recording the inset at each row.
    const std::int64_t a = width - 1;
    const std::int64_t b = height - 1;
    const std::int64_t stepX = 8 * b * b;
    const std::int64_t stepY = 8 * a * a;
    std::int64_t dx = 4 * b * b * (1 - a);
    std::int64_t dy = 4 * a * a * (1 + (b % 2));
    std::int64_t err = dx + dy + a * a * (b % 2);
    int inset = 0;
    int row = height / 2;
    rows[static_cast<std::size_t>(row)] = {0, left, right};
    while (inset <= width / 2) {
        const std::int64_t e2 = 2 * err;
        if (e2 >= dx) {
            ++inset;
            dx += stepX;
            err += dx;
        }
        if (e2 <= dy) {
            ++row;
            dy += stepY;
            err += dy;
            if (row < height) rows[static_cast<std::size_t>(row)] = {0, left + inset, right - inset};
        }
    }
    // The upper half mirrors the lower one.
    for (int i = 0; i < height / 2; ++i) {
        rows[static_cast<std::size_t>(i)].left = rows[static_cast<std::size_t>(b - i)].left;
        rows[static_cast<std::size_t>(i)].right = rows[static_cast<std::size_t>(b - i)].right;
    }
    for (int i = 0; i < height; ++i) rows[static_cast<std::size_t>(i)].y = top + i;
    return rows;
}

}  // namespace tk::qt
