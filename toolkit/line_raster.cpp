#include "toolkit/line_raster.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tk {

namespace {

struct Span {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();

    void include(double a, double b) {
        if (a > b) return;
        lo = std::min(lo, a);
        hi = std::max(hi, b);
    }
};

// x range where a0 + a1 * x lies within [min, max]; empty (lo > hi) when it never does.
void linearRange(double a0, double a1, double min, double max, double& lo, double& hi) {
    if (a1 == 0) {
        if (a0 >= min && a0 <= max) {
            lo = -std::numeric_limits<double>::infinity();
            hi = std::numeric_limits<double>::infinity();
        } else {
            lo = 1;
            hi = 0;
        }
        return;
    }
    double x0 = (min - a0) / a1;
    double x1 = (max - a0) / a1;
    if (x0 > x1) std::swap(x0, x1);
    lo = x0;
    hi = x1;
}

}  // namespace

void fillRoundLine(Bitmap& target, int x0, int y0, int x1, int y1, int width, std::uint32_t argb) {
    const double r = width <= 1 ? 0.5 : width / 2.0;
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double lengthSquared = dx * dx + dy * dy;
    const double length = std::sqrt(lengthSquared);

    const int top = std::max(static_cast<int>(std::floor(std::min(y0, y1) - r)), 0);
    const int bottom = std::min(static_cast<int>(std::ceil(std::max(y0, y1) + r)), target.height() - 1);
    for (int y = top; y <= bottom; ++y) {
        // The slice of a round-ended line on one row is one interval: the union of the slices of
        // the two end discs and of the band between them.
        Span span;
        for (const auto& [cx, cy] : {std::pair<int, int>{x0, y0}, std::pair<int, int>{x1, y1}}) {
            const double h = r * r - double(y - cy) * (y - cy);
            if (h >= 0) span.include(cx - std::sqrt(h), cx + std::sqrt(h));
        }
        if (lengthSquared > 0) {
            // Along the line: 0 <= (P - A).d <= |d|^2; across it: |(P - A) x d| <= r |d|.
            double aLo, aHi, cLo, cHi;
            linearRange((y - y0) * dy - x0 * dx, dx, 0, lengthSquared, aLo, aHi);
            linearRange(-(y - y0) * dx - x0 * dy, dy, -r * length, r * length, cLo, cHi);
            span.include(std::max(aLo, cLo), std::min(aHi, cHi));
        }
        if (span.lo > span.hi) continue;
        const int from = std::max(static_cast<int>(std::ceil(span.lo - 1e-9)), 0);
        const int to = std::min(static_cast<int>(std::floor(span.hi + 1e-9)), target.width() - 1);
        std::uint32_t* row = target.data() + static_cast<std::size_t>(y) * target.width();
        for (int x = from; x <= to; ++x) row[x] = argb;
    }
}

}  // namespace tk
