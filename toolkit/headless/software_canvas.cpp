#include "toolkit/headless/software_canvas.h"

#include <algorithm>
#include <cstdio>

namespace tk::headless {

namespace {

std::string hex(Color color) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%06X", static_cast<unsigned>(color & 0xFFFFFFu));
    return buf;
}

}  // namespace

void SoftwareCanvas::record(std::string op) {
    if (recording_) ops_.push_back(std::move(op));
}

void SoftwareCanvas::setFont(const Font& font) {
    record("Font(" + hex(font.color) + "," + font.name + "," + std::to_string(font.height) + ")");
}

void SoftwareCanvas::setBrushStyle(BrushStyle style) {
    record(style == BrushStyle::Clear ? "Brush(Clear)" : "Brush(Solid)");
}

void SoftwareCanvas::textOut(int x, int y, const std::string& text) {
    record("TextOut(" + std::to_string(x) + "," + std::to_string(y) + "," + text + ")");
}

void SoftwareCanvas::setPen(const Pen& pen) {
    pen_ = pen;
    record("Pen(Copy," + std::to_string(pen.width) + "," + hex(pen.color) + ")");
}

void SoftwareCanvas::moveTo(int x, int y) {
    x_ = x;
    y_ = y;
    record("MoveTo(" + std::to_string(x) + "," + std::to_string(y) + ")");
}

// A wide pen is a disc swept along the segment: every pixel centre within width/2 of it is set,
// which gives the round ends wide pens have.
void SoftwareCanvas::lineTo(int x, int y) {
    record("LineTo(" + std::to_string(x) + "," + std::to_string(y) + ")");
    const int radius = std::max(pen_.width, 1);
    const double r = pen_.width <= 1 ? 0.5 : pen_.width / 2.0;
    const int minX = std::max(std::min(x_, x) - radius, 0);
    const int maxX = std::min(std::max(x_, x) + radius, target_.width() - 1);
    const int minY = std::max(std::min(y_, y) - radius, 0);
    const int maxY = std::min(std::max(y_, y) + radius, target_.height() - 1);
    const double dx = x - x_;
    const double dy = y - y_;
    const double lengthSquared = dx * dx + dy * dy;
    const std::uint32_t colour = opaque(pen_.color);
    for (int py = minY; py <= maxY; ++py) {
        for (int px = minX; px <= maxX; ++px) {
            double t = lengthSquared > 0 ? ((px - x_) * dx + (py - y_) * dy) / lengthSquared : 0.0;
            t = std::clamp(t, 0.0, 1.0);
            const double ex = px - (x_ + t * dx);
            const double ey = py - (y_ + t * dy);
            if (ex * ex + ey * ey <= r * r) target_.setPixel(px, py, colour);
        }
    }
    x_ = x;
    y_ = y;
}

}  // namespace tk::headless
