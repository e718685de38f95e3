#include "meter/dial_renderer.h"

#include <algorithm>

#include "meter/needle_end_table.h"
#include "meter/needle_geometry.h"

namespace meter {

const char* const kCaptionFontName = "ＭＳ ゴシック";

namespace {

void drawNeedle(tk::Canvas& canvas, int cx, int cy, int x, int y, tk::Color color) {
    canvas.setPen(tk::Pen{tk::PenMode::Copy, kNeedlePenWidth, color});
    canvas.moveTo(cx, cy);
    canvas.lineTo(x, y);
}

// Advances one needle's smoothed value and returns it, rounded to single precision as it is kept.
float advance(float& shown, long double level) {
    shown = static_cast<float>(fallSmoothing(clampLevel(level), shown));
    return shown;
}

void drawCaptions(tk::Canvas& canvas) {
    canvas.setFont(tk::Font{tk::kBlack, kCaptionFontName, kCaptionFontHeight});
    canvas.setBrushStyle(tk::BrushStyle::Clear);
    canvas.textOut(42, 15, "VU");
    canvas.textOut(42, 72, "LR");
}

}  // namespace

FrameOutcome drawHari(tk::Image& image, const tk::Bitmap* face, NeedleState& needles, FrameCache& cache,
                      long double kakudoL, long double kakudoR) {
    // Without a face nothing is drawn, so nothing is known about the next frame either.
    if (face == nullptr) return FrameOutcome{};

    const NeedleState before = needles;
    const int cx = image.width() / 2;
    const int cy = image.height() / 2;
    const NeedleEnd right = rightNeedleEnds().at(advance(needles.shownR, kakudoR), cx, cy);
    const NeedleEnd left = leftNeedleEnds().at(advance(needles.shownL, kakudoL), cx, cy);
    const int ends[4] = {right.x, right.y, left.x, left.y};

    if (cache.onScreen && cache.face == face && std::equal(ends, ends + 4, cache.ends)) {
        return FrameOutcome{false, needles.shownR == before.shownR && needles.shownL == before.shownL};
    }

    tk::Canvas& canvas = image.canvas();
    if (cache.face == face && !cache.captionedFace.empty()) {
        image.restorePicture(cache.captionedFace);
    } else {
        image.assignPicture(*face);
        drawCaptions(canvas);
        cache.face = face;
        if (!image.copyPicture(cache.captionedFace)) cache.captionedFace = tk::Bitmap();
    }
    // Right first, so that where the needles cross the left (black) one lies on top.
    drawNeedle(canvas, cx, cy, ends[0], ends[1], kRightNeedleColor);
    drawNeedle(canvas, cx, cy, ends[2], ends[3], kLeftNeedleColor);
    image.repaint(++cache.version);
    cache.onScreen = true;
    std::copy(ends, ends + 4, cache.ends);
    return FrameOutcome{true, false};
}

}  // namespace meter
