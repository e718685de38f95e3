#include "meter/dial_renderer.h"

#include "meter/needle_geometry.h"

namespace meter {

const char* const kCaptionFontName = "ＭＳ ゴシック";

namespace {

void drawNeedle(tk::Canvas& canvas, int cx, int cy, long double angle, tk::Color color) {
    canvas.setPen(tk::Pen{tk::PenMode::Copy, kNeedlePenWidth, color});
    canvas.moveTo(cx, cy);
    canvas.lineTo(hariX(kNeedleLength, cx, angle), hariY(kNeedleLength, cy, angle));
}

// Advances one needle's smoothed value and returns it, rounded to single precision as it is kept.
float advance(float& shown, long double level) {
    shown = static_cast<float>(fallSmoothing(clampLevel(level), shown));
    return shown;
}

}  // namespace

void drawHari(tk::Image& image, const tk::Bitmap* face, NeedleState& needles, long double kakudoL,
              long double kakudoR) {
    if (face == nullptr) return;

    image.assignPicture(*face);
    const int cx = image.width() / 2;
    const int cy = image.height() / 2;

    tk::Canvas& canvas = image.canvas();
    canvas.setFont(tk::Font{tk::kBlack, kCaptionFontName, kCaptionFontHeight});
    canvas.setBrushStyle(tk::BrushStyle::Clear);
    canvas.textOut(42, 15, "VU");
    canvas.textOut(42, 72, "LR");

    // Right first, so that where the needles cross the left (black) one lies on top.
    drawNeedle(canvas, cx, cy, rightNeedleAngle(advance(needles.shownR, kakudoR)), kRightNeedleColor);
    drawNeedle(canvas, cx, cy, leftNeedleAngle(advance(needles.shownL, kakudoL)), kLeftNeedleColor);
    image.repaint();
}

}  // namespace meter
