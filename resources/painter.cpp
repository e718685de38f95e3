// Supersampled painting of signed-distance shapes into straight-alpha bitmaps.
#include "resources/painter.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace resources {

namespace {

// Turns shapes, held as closures that return a signed distance, into anti-aliased pixels. The
// shape functions nest, since unite, grow and the others wrap the closures they are given;
// Painter::fill then probes the finished shape at sample points inside a pixel and asks the paint
// for a colour at the covered ones. Pixels accumulate as premultiplied doubles, so later fills
// composite over earlier ones without 8-bit rounding in between. Conversion to 8-bit ARGB waits
// until bitmap() or bitmapOverWhite() is called.
constexpr double kPi = 3.14159265358979323846;

double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }

// Rounds to the nearest of 256 levels: 0.5 becomes floor(127.5 + 0.5) = 128. The clamp absorbs
// values that accumulated rounding has pushed slightly past 0 or 1.
std::uint32_t channel(double value) {
    const double scaled = std::floor(std::clamp(value, 0.0, 1.0) * 255.0 + 0.5);
    return static_cast<std::uint32_t>(scaled);
}

// Distance from p to the segment a-b.
double segmentDistance(Point p, Point a, Point b) {
    const Point ab{b.x - a.x, b.y - a.y};
    const Point ap{p.x - a.x, p.y - a.y};
    const double length2 = dot(ab, ab);
    // t is where p projects onto the segment, clamped so that points beyond an end measure to that
    // end, which gives strokes their round caps. A zero-length segment takes t = 0 and yields the
    // distance to a; polyline starts from such a segment.
    const double t = length2 > 0 ? std::clamp(dot(ap, ab) / length2, 0.0, 1.0) : 0.0;
    const Point off{ap.x - ab.x * t, ap.y - ab.y * t};
    return std::sqrt(dot(off, off));
}

// sin and cos of x (radians, |x| <= pi) by their Taylor series, summed far past double precision.
std::pair<double, double> sinCos(double x) {
    double sine = 0, cosine = 0;
    double term = 1;  // x^n / n!
    for (int n = 0; n < 40; ++n) {
        if (n > 0) term *= x / n;
        // The signs follow the powers: x^0 adds to the cosine, x^1 to the sine, x^2 and x^3
        // subtract, and the cycle repeats from x^4.
        switch (n % 4) {
            case 0: cosine += term; break;
            case 1: sine += term; break;
            case 2: cosine -= term; break;
            default: sine -= term; break;
        }
    }
    return {sine, cosine};
}

}  // namespace

Rgba rgb(std::uint32_t rrggbb, double alpha) {
    return {((rrggbb >> 16) & 0xFF) / 255.0, ((rrggbb >> 8) & 0xFF) / 255.0, (rrggbb & 0xFF) / 255.0,
            alpha};
}

Rgba mix(Rgba from, Rgba to, double t) {
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
            from.a + (to.a - from.a) * t};
}

Point direction(double degrees) {
    // Brings the angle into the range sinCos expects: -95 becomes 265 here and -95 again in the
    // next step, while 270 becomes -90.
    double reduced = degrees - 360.0 * std::floor(degrees / 360.0);
    if (reduced > 180.0) reduced -= 360.0;
    const auto [sine, cosine] = sinCos(reduced * kPi / 180.0);
    return {sine, -cosine};
}

namespace shape {

Shape circle(double cx, double cy, double radius) {
    return [=](double x, double y) {
        const double dx = x - cx, dy = y - cy;
        return std::sqrt(dx * dx + dy * dy) - radius;
    };
}

Shape capsule(Point from, Point to, double halfWidth) {
    return [=](double x, double y) { return segmentDistance({x, y}, from, to) - halfWidth; };
}

Shape polyline(const std::vector<Point>& points, double halfWidth) {
    return [=](double x, double y) {
        // Needs at least one point; a single point gives a round dot.
        double nearest = segmentDistance({x, y}, points.front(), points.front());
        for (std::size_t i = 1; i < points.size(); ++i)
            nearest = std::min(nearest, segmentDistance({x, y}, points[i - 1], points[i]));
        return nearest - halfWidth;
    };
}

Shape box(double left, double top, double right, double bottom, double cornerRadius) {
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    // The core box is shrunk by the radius and the final subtraction grows it back, which rounds
    // the corners: edges 4 and 15 with radius 1 give hx = 5.5 - 1 = 4.5.
    const double hx = (right - left) / 2 - cornerRadius, hy = (bottom - top) / 2 - cornerRadius;
    return [=](double x, double y) {
        const double qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
        const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
        return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - cornerRadius;
    };
}

Shape polygon(const std::vector<Point>& corners) {
    return [=](double x, double y) {
        const Point p{x, y};
        double nearest = segmentDistance(p, corners.back(), corners.front());
        bool inside = false;
        // j trails i from the last corner, so the closing edge is tested too. Comparing both ends
        // strictly against y counts a corner shared by two edges consistently and skips horizontal
        // edges, so the division never meets b.y == a.y.
        for (std::size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
            const Point a = corners[i], b = corners[j];
            nearest = std::min(nearest, segmentDistance(p, a, b));
            // Even-odd crossing test on a ray to the right.
            if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y))
                inside = !inside;
        }
        return inside ? -nearest : nearest;
    };
}

Shape unite(Shape a, Shape b) {
    return [=](double x, double y) { return std::min(a(x, y), b(x, y)); };
}

Shape intersect(Shape a, Shape b) {
    return [=](double x, double y) { return std::max(a(x, y), b(x, y)); };
}

Shape subtract(Shape from, Shape cut) {
    // Negating cut's distance swaps its inside and outside, so the max is negative just where a
    // point is in `from` and out of `cut`.
    return [=](double x, double y) { return std::max(from(x, y), -cut(x, y)); };
}

Shape grow(Shape s, double amount) {
    return [=](double x, double y) { return s(x, y) - amount; };
}

}  // namespace shape

Painter::Painter(int width, int height, int samplesPerAxis)
    : width_(width),
      height_(height),
      samples_(samplesPerAxis),
      pixels_(static_cast<std::size_t>(width) * height) {}

void Painter::fill(const Shape& area, Rgba colour) {
    fill(area, [colour](double, double) { return colour; });
}

void Painter::fill(const Shape& area, const Paint& paint) {
    // Every shape here is an exact distance or an underestimate of it, so a pixel whose centre is
    // farther than half its diagonal from the shape is wholly outside or wholly inside.
    constexpr double kHalfDiagonal = 0.7072;
    const double step = 1.0 / samples_;
    const double perSample = 1.0 / (samples_ * samples_);
    for (int py = 0; py < height_; ++py) {
        for (int px = 0; px < width_; ++px) {
            const double centre = area(px + 0.5, py + 0.5);
            if (centre > kHalfDiagonal) continue;
            // A wholly covered pixel skips the shape test per sample but still samples the paint,
            // so gradients and lines drawn by the paint stay smooth.
            const bool wholly = centre < -kHalfDiagonal;
            Premultiplied src;
            for (int sy = 0; sy < samples_; ++sy) {
                const double y = py + (sy + 0.5) * step;
                for (int sx = 0; sx < samples_; ++sx) {
                    const double x = px + (sx + 0.5) * step;
                    if (!wholly && area(x, y) >= 0) continue;
                    const Rgba c = paint(x, y);
                    src.r += c.r * c.a;
                    src.g += c.g * c.a;
                    src.b += c.b * c.a;
                    src.a += c.a;
                }
            }
            Premultiplied& dst = pixels_[static_cast<std::size_t>(py) * width_ + px];
            // Source-over compositing: opaque paint on 16 of 64 samples gives a coverage of 0.25,
            // so 0.75 of the old pixel remains.
            const double keep = 1.0 - src.a * perSample;
            dst.r = src.r * perSample + dst.r * keep;
            dst.g = src.g * perSample + dst.g * keep;
            dst.b = src.b * perSample + dst.b * keep;
            dst.a = src.a * perSample + dst.a * keep;
        }
    }
}

tk::Bitmap Painter::bitmap() const {
    tk::Bitmap out(width_, height_);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const Premultiplied& p = pixels_[static_cast<std::size_t>(y) * width_ + x];
            const std::uint32_t alpha = channel(p.a);
            // Skipping alpha that rounds to 0 also keeps the divisions below, which undo the
            // premultiplication, away from p.a == 0.
            if (alpha == 0) continue;
            out.setPixel(x, y, alpha << 24 | channel(p.r / p.a) << 16 | channel(p.g / p.a) << 8 |
                                   channel(p.b / p.a));
        }
    }
    return out;
}

tk::Bitmap Painter::bitmapOverWhite() const {
    tk::Bitmap out(width_, height_, 0x00FFFFFFu);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const Premultiplied& p = pixels_[static_cast<std::size_t>(y) * width_ + x];
            if (p.a <= 0) continue;
            // Premultiplied colour over white just adds the uncovered share: black at alpha 0.25
            // gives 0.75, stored as 191.
            const double white = 1.0 - p.a;
            out.setPixel(x, y, tk::opaque(channel(p.r + white) << 16 | channel(p.g + white) << 8 |
                                          channel(p.b + white)));
        }
    }
    return out;
}

}  // namespace resources
