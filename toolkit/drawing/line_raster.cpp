#include "toolkit/drawing/line_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

// Calls row(y, from, to) for every row of the clipped picture the line touches, with the first and
// the last pixel to set; from > to when the row has none.
template <typename Row>
void roundLineSpans(int pictureWidth, int pictureHeight, int x0, int y0, int x1, int y1, int width, Row row) {
    const double r = width <= 1 ? 0.5 : width / 2.0;
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double lengthSquared = dx * dx + dy * dy;
    const double length = std::sqrt(lengthSquared);

    const int top = std::max(static_cast<int>(std::floor(std::min(y0, y1) - r)), 0);
    const int bottom = std::min(static_cast<int>(std::ceil(std::max(y0, y1) + r)), pictureHeight - 1);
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
        if (span.lo > span.hi) {
            row(y, 1, 0);
            continue;
        }
        const int from = std::max(static_cast<int>(std::ceil(span.lo - 1e-9)), 0);
        const int to = std::min(static_cast<int>(std::floor(span.hi + 1e-9)), pictureWidth - 1);
        row(y, from, to);
    }
}

void fillRow(Bitmap& target, int y, int from, int to, std::uint32_t argb) {
    std::uint32_t* line = target.data() + static_cast<std::size_t>(y) * target.width();
    for (int x = from; x <= to; ++x) line[x] = argb;
}

bool fitsShort(int value) {
    return value >= std::numeric_limits<std::int16_t>::min() && value <= std::numeric_limits<std::int16_t>::max();
}

}  // namespace

void fillRoundLine(Bitmap& target, int x0, int y0, int x1, int y1, int width, std::uint32_t argb) {
    roundLineSpans(target.width(), target.height(), x0, y0, x1, y1, width,
                   [&](int y, int from, int to) { fillRow(target, y, from, to, argb); });
}

bool RoundLineRaster::Key::operator==(const Key& other) const {
    return std::memcmp(values, other.values, sizeof values) == 0;
}

std::size_t RoundLineRaster::KeyHash::operator()(const Key& key) const {
    std::size_t hash = 14695981039346656037ull;  // FNV-1a over the values
    for (std::int16_t v : key.values) hash = (hash ^ static_cast<std::uint16_t>(v)) * 1099511628211ull;
    return hash;
}

void RoundLineRaster::fill(Bitmap& target, int x0, int y0, int x1, int y1, int width, std::uint32_t argb) {
    const int values[7] = {x0, y0, x1, y1, width, target.width(), target.height()};
    if (!std::all_of(values, values + 7, fitsShort)) {
        fillRoundLine(target, x0, y0, x1, y1, width, argb);
        return;
    }
    Key key{};
    std::copy(values, values + 7, key.values);
    auto found = shapes_.find(key);
    if (found == shapes_.end()) {
        if (shapes_.size() >= kMaxShapes) {
            fillRoundLine(target, x0, y0, x1, y1, width, argb);
            return;
        }
        Shape shape;
        roundLineSpans(target.width(), target.height(), x0, y0, x1, y1, width, [&](int y, int from, int to) {
            if (from > to) return;
            shape.push_back(Run{static_cast<std::uint32_t>(y * target.width() + from),
                                static_cast<std::uint32_t>(to - from + 1)});
        });
        found = shapes_.emplace(key, std::move(shape)).first;
    }
    std::uint32_t* pixels = target.data();
    for (const Run& run : found->second) std::fill_n(pixels + run.offset, run.count, argb);
}

}  // namespace tk
