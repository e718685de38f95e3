// Supersampled painting of shapes described by signed distance, for the pictures we draw ourselves.
//
// Everything here uses only +, -, *, / and sqrt on doubles, which IEEE 754 rounds the same way on
// every compiler and C library we build with, so a picture comes out bit for bit identical on Linux
// and Windows (the committed icon file is compared against a fresh rendering).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "toolkit/bitmap.h"

namespace resources {

// Straight (not premultiplied) colour, every channel 0..1.
struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
};

Rgba rgb(std::uint32_t rrggbb, double alpha = 1.0);
// t = 0 gives `from`, t = 1 gives `to`.
Rgba mix(Rgba from, Rgba to, double t);

struct Point {
    double x = 0, y = 0;
};

// Unit vector in image coordinates (y grows downwards) for an angle in degrees measured clockwise
// from 12 o'clock. Computed with our own series rather than the C library's sin and cos, whose
// last bits differ between platforms.
Point direction(double degrees);

// Signed distance in pixels from a point to a shape's edge: negative inside, positive outside.
using Shape = std::function<double(double x, double y)>;
using Paint = std::function<Rgba(double x, double y)>;

namespace shape {
Shape circle(double cx, double cy, double radius);
// A stroke of the given half width around the segment, with round ends.
Shape capsule(Point from, Point to, double halfWidth);
// A stroke through all points in turn, round joins and ends.
Shape polyline(const std::vector<Point>& points, double halfWidth);
// Axis-aligned box between the given edges, optionally with rounded corners.
Shape box(double left, double top, double right, double bottom, double cornerRadius = 0);
// A simple polygon, either winding.
Shape polygon(const std::vector<Point>& corners);
Shape unite(Shape a, Shape b);
Shape intersect(Shape a, Shape b);
Shape subtract(Shape from, Shape cut);
// The shape grown outwards by `amount` pixels (shrunk when negative): an outline is the grown
// shape painted under the shape itself.
Shape grow(Shape s, double amount);
}  // namespace shape

// A picture under construction: shapes are painted over each other, front-most last, each pixel
// covered in proportion to how many of its sample points fall inside the shape.
class Painter {
public:
    Painter(int width, int height, int samplesPerAxis = 8);

    int width() const { return width_; }
    int height() const { return height_; }

    void fill(const Shape& area, Rgba colour);
    void fill(const Shape& area, const Paint& paint);

    // Straight-alpha pixels; a fully transparent pixel is 0.
    tk::Bitmap bitmap() const;
    // Every touched pixel composited over white and made opaque; untouched pixels white with
    // alpha 0. For pictures shown by controls that ignore alpha.
    tk::Bitmap bitmapOverWhite() const;

private:
    struct Premultiplied {
        double r = 0, g = 0, b = 0, a = 0;
    };

    int width_;
    int height_;
    int samples_;
    std::vector<Premultiplied> pixels_;
};

}  // namespace resources
