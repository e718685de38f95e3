// Draws one frame of the dial: the face, the two captions, then the right and the left needle.
#pragma once

#include "toolkit/bitmap.h"
#include "toolkit/image.h"

namespace meter {

// The values the needles currently show, in percent, carried from frame to frame.
struct NeedleState {
    float shownR = 0.0f;
    float shownL = 0.0f;
};

constexpr tk::Color kRightNeedleColor = tk::kBlue;
constexpr tk::Color kLeftNeedleColor = tk::kBlack;
constexpr int kNeedlePenWidth = 3;
extern const char* const kCaptionFontName;
constexpr int kCaptionFontHeight = 15;

// Levels in percent, any value (clamped here). `face` is the off-screen copy of the dial face;
// without one nothing is drawn, so a frame never comes from a released copy.
void drawHari(tk::Image& image, const tk::Bitmap* face, NeedleState& needles, long double kakudoL,
              long double kakudoR);

}  // namespace meter
