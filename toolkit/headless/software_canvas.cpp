/*
 * Carries drawing state from call to call: setPen and moveTo leave a pen and a current point,
 * which lineTo uses to draw into the target bitmap. Each operation also passes a description to
 * record, and switching recording off changes the log but not the pixels.
 */
#include "toolkit/headless/software_canvas.h"

#include <cstdio>

#include "toolkit/drawing/line_raster.h"

namespace tk::headless {

namespace {

std::string hex(Color color) {
    // Six digits and the terminator need seven bytes; the mask drops higher bits that would need
    // more. 0xFF gives "0000FF".
    char buf[8];
    std::snprintf(buf, sizeof buf, "%06X", static_cast<unsigned>(color & 0xFFFFFFu));
    return buf;
}

}  // namespace

template <typename Describe>
void SoftwareCanvas::record(Describe describe) {
    // The description is only built when it is kept: measured frames pay for drawing alone.
    if (recording_) ops_.push_back(describe());
}

void SoftwareCanvas::setFont(const Font& font) {
    record([&] { return "Font(" + hex(font.color) + "," + font.name + "," + std::to_string(font.height) + ")"; });
}

void SoftwareCanvas::setBrushStyle(BrushStyle style) {
    record([&] { return std::string(style == BrushStyle::Clear ? "Brush(Clear)" : "Brush(Solid)"); });
}

void SoftwareCanvas::textOut(int x, int y, const std::string& text) {
    record([&] { return "TextOut(" + std::to_string(x) + "," + std::to_string(y) + "," + text + ")"; });
}

void SoftwareCanvas::setPen(const Pen& pen) {
    pen_ = pen;
    record([&] { return "Pen(Copy," + std::to_string(pen.width) + "," + hex(pen.color) + ")"; });
}

void SoftwareCanvas::moveTo(int x, int y) {
    x_ = x;
    y_ = y;
    record([&] { return "MoveTo(" + std::to_string(x) + "," + std::to_string(y) + ")"; });
}

void SoftwareCanvas::lineTo(int x, int y) {
    record([&] { return "LineTo(" + std::to_string(x) + "," + std::to_string(y) + ")"; });
    // Starts at the current point, which then moves to the end, so successive calls draw a
    // connected path.
    raster_.fill(target_, x_, y_, x, y, pen_.width, opaque(pen_.color));
    x_ = x;
    y_ = y;
}

}  // namespace tk::headless
